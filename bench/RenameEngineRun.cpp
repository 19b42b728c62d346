// Renames every file of a folder with the rename engine, as a caller does: list, sort, RenameFiles.
// Prints the time of RenameFiles and the peak memory of the process.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "platform/vcl/Classes.h"
#include "rename/engine/Procs.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  vcl::TStringList batch;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
    batch.Add(entry.path().string());
  batch.Sort();
  const auto start = std::chrono::steady_clock::now();
  RenameFiles(batch, "New name", " ", 3);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("seconds %.4f peak_kb %ld\n", took.count(), usage.ru_maxrss);
  return 0;
}
