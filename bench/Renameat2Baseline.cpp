// The baseline of the rename benchmark: the same files, in the same order, to the same numbered
// names, with plain renameat2 calls and an in-memory set of the names already taken.
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/vcl/Classes.h"

namespace {

// The cut is at the last dot, so "a.tar.gz" gives "a.tar" and ".profile" gives an empty base.
std::string BaseOf(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Keeps the dot, so BaseOf and ExtensionOf joined give the name back.
std::string ExtensionOf(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? "" : name.substr(dot);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  vcl::TStringList batch;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    batch.Add(entry.path().string());
  batch.Sort();

  // Listing and sorting the batch stay outside the measured time; the second folder read and
  // building both sets count.
  const auto start = std::chrono::steady_clock::now();
  std::unordered_set<std::string> taken, in_batch;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename();
    taken.insert(BaseOf(name));
    // Adds each prefix that ends before a dot, so "New name 001.tar.gz" also blocks "New name
    // 001".
    for (auto dot = name.find('.'); dot != std::string::npos; dot = name.find('.', dot + 1))
      taken.insert(name.substr(0, dot));
  }
  for (const std::string_view path : batch) in_batch.emplace(path.substr(folder.size() + 1));
  long counter = 1;
  int failures = 0;
  for (const std::string_view path : batch) {
    const std::string name(path.substr(folder.size() + 1));
    std::string target;
    for (;; ++counter) {
      char number[24];
      std::snprintf(number, sizeof number, "%03ld", counter);
      target = std::string("New name ") + number + ExtensionOf(name);
      // A taken number still serves when this exact target belongs to the batch. With only "New
      // name 001.jpg" there, a .jpg file is offered 001, while a .png file moves on to 002.
      if (!taken.count(BaseOf(target)) || in_batch.count(target)) break;
    }
    // The counter only rises, so no number is given out twice and taken needs no new entries.
    ++counter;
    if (target == name) continue;
    // RENAME_NOREPLACE makes an existing target fail the call instead of being overwritten.
    if (renameat2(AT_FDCWD, path.data(), AT_FDCWD, (folder + "/" + target).c_str(),
                  RENAME_NOREPLACE) != 0)
      ++failures;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("seconds %.4f peak_kb %ld failures %d\n", took.count(), usage.ru_maxrss, failures);
  return 0;
}
