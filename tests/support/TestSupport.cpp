/*
 * Gives tests scratch folders, a private home, temporary environment changes and child processes
 * whose output and exit code they can check. The fixtures change state in their constructors and
 * put it back in their destructors, so scope decides how long a change lasts. The environment is
 * shared by the whole process, and programs started through Run inherit whatever the fixtures have
 * set at that moment. Run does the work for both RunProgram variants, and ReadOnlyMount uses it in
 * turn to call mount and umount.
 */
#include "tests/support/TestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {
namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string templ = (fs::temp_directory_path() / "suite-test-XXXXXX").string();
  // mkdtemp replaces the X's in templ's own buffer and creates the folder with access for its
  // owner only, so path_ can be taken from templ only after the call.
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave folders without permissions; give them back before removing.
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // A symbolic link is left alone because changing permissions follows it, and would alter a
    // folder that may lie outside the temporary one.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

namespace {
// The table in ScopedUserHome's constructor must name the same variables: one set there but not
// listed here would keep its temporary value after the object is gone.
const char* const kHomeVariables[] = {"HOME",           "XDG_DATA_HOME",  "XDG_CONFIG_HOME",
                                      "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"};
}

ScopedUserHome::ScopedUserHome() {
  for (const char* name : kHomeVariables) {
    const char* old = std::getenv(name);
    // The marker stands for a variable that did not exist, so that the destructor removes it again
    // instead of leaving it set to an empty string.
    saved_.emplace_back(name, old ? old : std::string("\x01unset"));
  }
  const fs::path home = dir_.path();
  const std::pair<const char*, fs::path> layout[] = {{"HOME", home},
                                                     {"XDG_DATA_HOME", home / ".local/share"},
                                                     {"XDG_CONFIG_HOME", home / ".config"},
                                                     {"XDG_STATE_HOME", home / ".local/state"},
                                                     {"XDG_CACHE_HOME", home / ".cache"},
                                                     {"XDG_RUNTIME_DIR", home / "run"}};
  for (const auto& [name, path] : layout) {
    fs::create_directories(path);
    setenv(name, path.c_str(), 1);
  }
  // create_directories leaves the mode to the umask, while a runtime folder has to be closed to
  // other users: this makes it 0700.
  fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
}

ScopedUserHome::~ScopedUserHome() {
  for (const auto& [name, value] : saved_) {
    if (value == "\x01unset")
      unsetenv(name.c_str());
    else
      setenv(name.c_str(), value.c_str(), 1);
  }
}

ScopedEnvironment::ScopedEnvironment(
    const std::vector<std::pair<const char*, const char*>>& values) {
  for (const auto& [name, value] : values) {
    const char* old = std::getenv(name);
    // Each value is saved just before its own change. With A given as 1 and then as 2, the list
    // holds A's original value and then 1, and undoing it from the back ends at the original.
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
}

ScopedEnvironment::~ScopedEnvironment() {
  // Backwards, so that a variable named twice ends as it began.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second)
      setenv(it->first.c_str(), it->second->c_str(), 1);
    else
      unsetenv(it->first.c_str());
  }
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// A file that is missing or cannot be opened reads as an empty string, with no exception, unlike a
// failed WriteFile.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::string ProgramPath(const std::string& name) {
  // CTest names the bin folder; a test program started by hand, from any folder, knows where it
  // was built.
  const char* dir = std::getenv("SUITE_BIN_DIR");
  // An empty SUITE_BIN_DIR counts as unset. An empty name gives the folder with a trailing slash,
  // which the test main cuts off.
  return std::string(dir && *dir ? dir : SUITE_BUILT_BIN_DIR) + "/" + name;
}

namespace {

// The terminal that a program's standard output is to be: a new pseudo-terminal that passes bytes
// unchanged (no line-ending translation), its master side for reading.
struct Terminal {
  int master = -1;
  int slave = -1;
};

Terminal OpenTerminal() {
  Terminal t;
  t.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (t.master < 0 || grantpt(t.master) != 0 || unlockpt(t.master) != 0)
    throw std::runtime_error("no pseudo-terminal");
  // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
  t.slave = open(ptsname(t.master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios raw{};
  if (t.slave < 0 || tcgetattr(t.slave, &raw) != 0) throw std::runtime_error("no pseudo-terminal");
  cfmakeraw(&raw);
  tcsetattr(t.slave, TCSANOW, &raw);
  return t;
}

ProcessResult Run(const std::string& program, const std::vector<std::string>& args,
                  const std::string& input, bool terminal_output) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Close-on-exec keeps these descriptors out of the program, while the copies that dup2 puts on
  // 0, 1 and 2 lose the flag and stay open. If the program inherited the write end of its own
  // input, it would never see that input end.
  if (pipe2(in_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC))
    throw std::runtime_error("pipe failed");
  Terminal terminal;
  if (terminal_output) {
    terminal = OpenTerminal();
    out_pipe[0] = terminal.master;
    out_pipe[1] = terminal.slave;
  } else if (pipe2(out_pipe, O_CLOEXEC)) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process, which would otherwise run or be written twice.
    _exit(127);
  }
  close(in_pipe[0]);
  // The terminal stays open on this side too, so that its output is read to the end once the
  // program is gone (a terminal whose last user closed it may report an error instead).
  if (!terminal_output) close(out_pipe[1]);
  // While this side holds a write end, reading the pipe never reports its end and the loop below
  // would not finish.
  close(err_pipe[1]);
  ProcessResult result;
  std::size_t written = 0;
  if (input.empty()) close(in_pipe[1]), in_pipe[1] = -1;
  pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_pipe[1], POLLOUT, 0}};
  // A terminal never ends: the program's end of standard error says it is done.
  int open_outputs = terminal_output ? 1 : 2;
  const auto read_some = [&](int i) {
    char buffer[4096];
    const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
    if (n > 0) (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
    return n;
  };
  while (open_outputs > 0) {
    const int nfds = in_pipe[1] >= 0 ? 3 : 2;
    if (poll(fds, nfds, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP can arrive with data still in the pipe, so an output is closed only when read
      // returns 0 or fails, not on the hang-up itself.
      if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP)) && read_some(i) <= 0) {
        if (i == 1 || !terminal_output) {
          close(fds[i].fd);
          fds[i].fd = -1;
          --open_outputs;
        }
      }
    }
    if (in_pipe[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = write(in_pipe[1], input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // Closing the pipe after the last byte is what gives the program its end of input. A failed
      // write ends the feeding too, as when the program has stopped reading.
      if (n <= 0 || written == input.size()) {
        close(in_pipe[1]);
        in_pipe[1] = -1;
      }
    }
  }
  // A program may close its outputs before it has taken all its input; ending the input here lets
  // it finish, so that waitpid can return.
  if (in_pipe[1] >= 0) close(in_pipe[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (terminal_output) {
    // With the slave side still open here, a blocking read would wait forever once the terminal is
    // drained; without blocking it fails instead and ends the loop.
    fcntl(terminal.master, F_SETFL, O_NONBLOCK);
    while (read_some(0) > 0) {
    }
    close(terminal.master);
    close(terminal.slave);
  }
  // A program ended by a signal reports 128 plus its number, as shells do: signal 9 gives 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input) {
  return Run(program, args, input, false);
}

ProcessResult RunProgramOnTerminal(const std::string& program,
                                   const std::vector<std::string>& args) {
  return Run(program, args, "", true);
}

ReadOnlyMount::ReadOnlyMount(std::string folder) : folder_(std::move(folder)) {
  // Older mount programs take no options with --bind: then a remount makes the bind read-only.
  ProcessResult r = RunProgram("/usr/bin/mount", {"--bind", "-o", "ro", folder_, folder_});
  if (r.exit_code == 0) {
    struct statvfs fs;
    // A successful exit does not prove the mount is read-only, so the file system's own flags
    // decide, here and again after the remount.
    if (statvfs(folder_.c_str(), &fs) != 0 || !(fs.f_flag & ST_RDONLY))
      r = RunProgram("/usr/bin/mount", {"-o", "remount,bind,ro", folder_});
    struct statvfs now;
    mounted_ = r.exit_code == 0 && statvfs(folder_.c_str(), &now) == 0 && (now.f_flag & ST_RDONLY);
    // The bind itself succeeded, so it is taken off again; otherwise a writable mount would stay
    // on the folder, as the destructor acts only when mounted_ is true.
    if (!mounted_) RunProgram("/usr/bin/umount", {"-l", folder_});
  }
  if (!mounted_)
    why_ = "a read-only bind mount of " + folder_ + " was refused (exit " +
           std::to_string(r.exit_code) + ": " + r.err +
           "): the test needs root, or a container that allows mounts";
}

ReadOnlyMount::~ReadOnlyMount() {
  // Lazily: a connection of the registry may still hold the database open.
  if (mounted_) RunProgram("/usr/bin/umount", {"-l", folder_});
}

}  // namespace testing_support
