// Fills a folder with COUNT files of mixed extensions and NUMBERED files that already bear numbered
// names ("New name 001.jpg" style), the set-up of the rename benchmark.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s FOLDER COUNT NUMBERED\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const long count = std::atol(argv[2]), numbered = std::atol(argv[3]);
  const char* const extensions[] = {".jpg", ".png", ".txt", ".pdf", ".mp3", ".tar.gz", ""};
  for (long i = 0; i < count; ++i) {
    std::string name;
    if (i < numbered) {
      char number[24];
      std::snprintf(number, sizeof number, "%03ld", i * 3 + 1);  // every third number is taken
      name = std::string("New name ") + number + extensions[i % 6];
    } else {
      name = "photo-" + std::to_string(i * 7919 % 1000003) + extensions[i % 7];
    }
    const int fd = open((folder + "/" + name).c_str(), O_CREAT | O_WRONLY | O_EXCL, 0644);
    if (fd < 0) {
      std::perror(name.c_str());
      return 1;
    }
    close(fd);
  }
  return 0;
}
