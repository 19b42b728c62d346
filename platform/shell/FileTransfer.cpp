#include "platform/shell/FileTransfer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

namespace shell::detail {
namespace {

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

int SyncPath(const std::string& path, int flags) {
  Fd fd(open(path.c_str(), flags | O_RDONLY | O_CLOEXEC));
  if (fd.fd < 0) return errno;
  return fsync(fd.fd) == 0 ? 0 : errno;
}

int CopyContents(int from, int to) {
  // copy_file_range shares or clones blocks where the file systems can; plain reads otherwise.
  bool use_copy_range = true;
  while (true) {
    ssize_t n;
    if (use_copy_range) {
      n = copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        use_copy_range = false;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) return 0;
      continue;
    }
    char buffer[1 << 16];
    n = read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    for (ssize_t written = 0; written < n;) {
      const ssize_t w = write(to, buffer + written, static_cast<std::size_t>(n - written));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return errno;
      written += w;
    }
  }
}

int CopyTree(const std::string& from, const std::string& to);

int CopyRegular(const std::string& from, const std::string& to, const struct stat& st) {
  Fd in(open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (in.fd < 0) return errno;
  Fd out(open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.fd < 0) return errno;
  if (int error = CopyContents(in.fd, out.fd)) return error;
  (void)!fchown(out.fd, st.st_uid, st.st_gid);  // only the owner's own groups or root can
  if (fchmod(out.fd, st.st_mode & 07777) != 0) return errno;
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (futimens(out.fd, times) != 0) return errno;
  return fsync(out.fd) == 0 ? 0 : errno;
}

int CopyFolder(const std::string& from, const std::string& to, const struct stat& st) {
  if (mkdir(to.c_str(), 0700) != 0) return errno;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(from.c_str()), closedir);
  if (!dir) return errno;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    const std::string child = "/" + std::string(name);
    if (int error = CopyTree(from + child, to + child)) return error;
  }
  (void)!chown(to.c_str(), st.st_uid, st.st_gid);
  if (chmod(to.c_str(), st.st_mode & 07777) != 0) return errno;
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (utimensat(AT_FDCWD, to.c_str(), times, 0) != 0) return errno;
  return SyncPath(to, O_DIRECTORY);
}

int CopyTree(const std::string& from, const std::string& to) {
  struct stat st;
  if (lstat(from.c_str(), &st) != 0) return errno;
  if (S_ISREG(st.st_mode)) return CopyRegular(from, to, st);
  if (S_ISDIR(st.st_mode)) return CopyFolder(from, to, st);
  if (S_ISLNK(st.st_mode)) {
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
    const ssize_t n = readlink(from.c_str(), target.data(), target.size());
    if (n < 0) return errno;
    target.resize(static_cast<std::size_t>(n));
    if (symlink(target.c_str(), to.c_str()) != 0) return errno;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW);
    (void)!lchown(to.c_str(), st.st_uid, st.st_gid);
    return 0;
  }
  if (S_ISFIFO(st.st_mode)) return mkfifo(to.c_str(), st.st_mode & 07777) == 0 ? 0 : errno;
  return EOPNOTSUPP;  // devices and sockets do not travel between file systems
}

// Copies from to a temporary name beside to, then gives it its name: a crash never leaves a half
// copy under the target's name, and the name is taken without replacing anything.
int MoveAcross(const char* from, const char* to) {
  if (Exists(to)) return EEXIST;
  static std::atomic<unsigned> counter{0};
  const std::string target(to);
  const std::string_view folder = FolderOf(target);
  char temp_name[64];
  std::snprintf(temp_name, sizeof temp_name, "/.brindlework-copy-%ld-%u.part",
                static_cast<long>(getpid()), counter++);
  const std::string temp = std::string(folder) + temp_name;
  if (int error = CopyTree(from, temp)) {
    RemoveTree(temp);
    return error;
  }
  if (int error = RenameNoReplace(temp.c_str(), to)) {
    RemoveTree(temp);
    return error;
  }
  SyncPath(std::string(folder), O_DIRECTORY);
  return RemoveTree(from);
}

}  // namespace

int RenameNoReplace(const char* from, const char* to) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  const int error = errno;
  if (error != EINVAL && error != ENOSYS) return error;
  // Some network and FUSE file systems refuse the flag (EINVAL also means "a folder into itself",
  // which the plain rename refuses again).
  if (Exists(to)) return EEXIST;
  if (errno != ENOENT) return error;
  return renameat(AT_FDCWD, from, AT_FDCWD, to) == 0 ? 0 : errno;
}

int MoveNoReplace(const char* from, const char* to) {
  const int error = RenameNoReplace(from, to);
  return error == EXDEV ? MoveAcross(from, to) : error;
}

int RemoveTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0 ? 0 : errno;
  {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(path.c_str()), closedir);
    if (!dir) return errno;
    std::vector<std::string> children;
    while (const dirent* entry = readdir(dir.get())) {
      const std::string_view name(entry->d_name);
      if (name != "." && name != "..") children.emplace_back(name);
    }
    for (const std::string& child : children)
      if (int error = RemoveTree(path + "/" + child)) return error;
  }
  return rmdir(path.c_str()) == 0 ? 0 : errno;
}

int MakeFolders(const std::string& folder, std::vector<std::string>* created) {
  struct stat st;
  if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  if (errno != ENOENT) return errno;
  const std::string_view parent = FolderOf(folder);
  if (parent != folder && parent != "." && parent != "/")
    if (int error = MakeFolders(std::string(parent), created)) return error;
  if (mkdir(folder.c_str(), 0777) != 0) return errno == EEXIST ? 0 : errno;
  if (created) created->push_back(folder);
  return 0;
}

bool SameFile(const char* a, const char* b) {
  struct stat sa, sb;
  return lstat(a, &sa) == 0 && lstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool Exists(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0;
}


std::string ErrorText(int error) {
  switch (error) {
    case ENOENT:
      return "The file or folder does not exist.";
    case ENOTDIR:
      return "A part of the path is not a folder.";
    case EACCES:
    case EPERM:
      return "Access is denied.";
    case EROFS:
      return "The file system is read-only.";
    case EBUSY:
    case ETXTBSY:
      return "The file or folder is in use.";
    case ENAMETOOLONG:
      return "The name is longer than the file system allows.";
    case EINVAL:
      return "This move is not possible (a folder cannot go into itself).";
    case EEXIST:
    case ENOTEMPTY:
      return "A file or folder of that name already exists.";
    case ENOSPC:
    case EDQUOT:
      return "There is not enough space on the disk.";
    case EOPNOTSUPP:
      return "This kind of file cannot be moved to another file system.";
    default:
      return std::string(std::strerror(error)) + ".";
  }
}

std::string CurrentFolder() {
  std::string cwd(PATH_MAX, '\0');
  while (!getcwd(cwd.data(), cwd.size())) {
    if (errno != ERANGE) return "/";
    cwd.resize(cwd.size() * 2);
  }
  cwd.resize(std::strlen(cwd.c_str()));
  return cwd;
}

std::string AbsolutePath(std::string_view path, std::string_view cwd) {
  std::string absolute;
  AbsolutePathInto(path, cwd, absolute);
  return absolute;
}

void AbsolutePathInto(std::string_view path, std::string_view cwd, std::string& out) {
  if (!path.empty() && path[0] == '/') {
    out.assign(path);
    return;
  }
  out.assign(cwd);
  if (out.empty() || out.back() != '/') out.push_back('/');
  out.append(path);
}

std::string_view FolderOf(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string_view NameOf(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string NumberedName(std::string_view name, unsigned n, bool is_folder) {
  auto dot = is_folder ? std::string_view::npos : name.rfind('.');
  if (dot == 0) dot = std::string_view::npos;
  const std::string_view stem = name.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot);
  return std::string(stem) + " (" + std::to_string(n) + ")" + std::string(extension);
}

}  // namespace shell::detail
