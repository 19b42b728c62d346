// Kills rename batches, and sometimes their undos, with SIGKILL at random moments, undoes them, and
// checks that every file is back under its own name. Each round fills a folder with FILES files of
// mixed shapes: names that sort before the numbered ones take their numbers (chains), and numbered
// names with one digit take each other's numbers in turn (cycles); then STACK batches rename the
// folder one after the other, each of them perhaps killed, and undos, some of them killed too, go
// back through all of them, newest first. Prints rounds, files checked and files lost or
// misnamed. Usage: undo_soak FOLDER ROUNDS [FILES] [SEED] [STACK]
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell/FileOperationJournal.h"
#include "platform/vcl/Classes.h"
#include "rename/engine/Procs.h"

namespace fs = std::filesystem;

namespace {

struct Tally {
  long checked = 0, lost = 0, left_over = 0, cut_off = 0;
};

std::string ReadAll(const std::string& path) {
  std::string data;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "\x01missing";
  char chunk[256];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0) data.append(chunk, static_cast<std::size_t>(n));
  close(fd);
  return data;
}

// The round's files, each holding its own name.
std::vector<std::string> Fill(const std::string& folder, int files, std::mt19937& random) {
  std::vector<std::string> names;
  const int plain = std::uniform_int_distribution<int>(0, files)(random);
  for (int i = 0; i < files; ++i)
    names.push_back(i < plain ? "b_" + std::to_string(i) + ".dat"
                              : "N " + std::to_string(i - plain + 1) + ".dat");
  for (const std::string& name : names) {
    const int fd =
        open((folder + "/" + name).c_str(), O_CREAT | O_WRONLY | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, name.data(), name.size()) != static_cast<ssize_t>(name.size())) {
      std::perror(name.c_str());
      std::exit(1);
    }
    close(fd);
  }
  return names;
}

// Runs work in a child process and kills it after delay (if it is still running then).
void RunAndKill(const std::function<void()>& work, std::chrono::microseconds delay) {
  const pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    std::exit(1);
  }
  if (child == 0) {
    work();
    _exit(0);
  }
  std::this_thread::sleep_for(delay);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
}

vcl::TStringList Batch(const std::string& folder) {
  vcl::TStringList batch;
  for (const auto& entry : fs::directory_iterator(folder)) batch.Add(entry.path().string());
  batch.Sort();
  return batch;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FOLDER ROUNDS [FILES] [SEED]\n", argv[0]);
    return 2;
  }
  const std::string root = fs::absolute(argv[1]);
  const int rounds = std::atoi(argv[2]);
  const int files = argc > 3 ? std::atoi(argv[3]) : 10000;
  std::mt19937 random(argc > 4 ? std::atoi(argv[4]) : std::random_device()());
  const int stack = argc > 5 ? std::max(1, std::atoi(argv[5])) : 3;
  // Journals and trash of the soak's own, never the user's.
  const std::string home = root + "/home";
  fs::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  const std::string folder = root + "/files";

  // How long a whole batch takes: the kills fall anywhere in it.
  fs::remove_all(folder);
  fs::create_directories(folder);
  Fill(folder, files, random);
  const auto start = std::chrono::steady_clock::now();
  RenameFiles(Batch(folder), "N", " ", 1);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  shell::UndoLastBatch();

  Tally tally;
  std::uniform_int_distribution<long> when(0, whole.count() * 6 / 5);
  for (int round = 1; round <= rounds; ++round) {
    fs::remove_all(folder);
    fs::remove_all(home);
    fs::create_directories(folder);
    const std::vector<std::string> names = Fill(folder, files, random);
    // Each batch renames what the one before left, half of them cut off somewhere; the generic
    // names alternate, so that each batch moves every file again.
    for (int level = 0; level < stack; ++level) {
      const vcl::TStringList batch = Batch(folder);
      const char* generic = level % 2 ? "K" : "N";
      if (random() % 2)
        RunAndKill([&] { RenameFiles(batch, generic, " ", 1); },
                   std::chrono::microseconds(when(random)));
      else
        RenameFiles(batch, generic, " ", 1);
      tally.cut_off += shell::InterruptedBatch().has_value();
    }
    // Undo back through all of them, killing some of the undos on the way.
    bool kill_undo = false;
    int status = 0;
    for (int undo = 0; undo < 2 * stack + 2 && shell::NextUndo(); ++undo) {
      if (random() % 3 == 0) {
        kill_undo = true;
        RunAndKill([] { shell::UndoLastBatch(); }, std::chrono::microseconds(when(random)));
        continue;
      }
      status = shell::UndoLastBatch();
      if (status) break;
    }
    if (!status && shell::NextUndo()) status = -1;  // a batch is left that no undo took

    long lost = 0;
    for (const std::string& name : names) lost += ReadAll(folder + "/" + name) != name;
    const long present = std::distance(fs::directory_iterator(folder), fs::directory_iterator());
    const long left_over = present - (static_cast<long>(names.size()) - lost);
    tally.checked += static_cast<long>(names.size());
    tally.lost += lost;
    tally.left_over += left_over;
    if (lost || left_over || status)
      std::printf("round %d%s: undo status %d, %ld lost or misnamed, %ld names left over\n", round,
                  kill_undo ? " (undo killed too)" : "", status, lost, left_over);
  }
  std::printf(
      "rounds %d (%ld batches cut off), files checked %ld, lost or misnamed %ld, names left over "
      "%ld\n",
      rounds, tally.cut_off, tally.checked, tally.lost, tally.left_over);
  return tally.lost || tally.left_over ? 1 : 0;
}
