// A second process for the registry's concurrency tests.
//   registry_writer values PREFIX COUNT   writes COUNT values PREFIX<i>, one call each
//   registry_writer atomic COUNT          writes COUNT values in one RunAtomically, says "ready"
//                                         and waits inside it to be killed
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/registry/WinReg.h"

namespace {

constexpr const char* kKey = "Software\\Brindlework\\Contention";

int WriteValues(HKEY key, const std::string& prefix, int count) {
  for (int i = 0; i < count; ++i) {
    const std::string name = prefix + std::to_string(i);
    const DWORD data = static_cast<DWORD>(i);
    const LONG r = RegSetValueExA(key, name.c_str(), 0, REG_DWORD,
                                  reinterpret_cast<const BYTE*>(&data), sizeof data);
    if (r != ERROR_SUCCESS) {
      std::fprintf(stderr, "write %s failed: %d\n", name.c_str(), static_cast<int>(r));
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return 1;
  if (std::strcmp(argv[1], "values") == 0 && argc == 4) {
    const int result = WriteValues(key, argv[2], std::stoi(argv[3]));
    RegCloseKey(key);
    return result;
  }
  if (std::strcmp(argv[1], "atomic") == 0) {
    const int count = std::stoi(argv[2]);
    registry::RunAtomically([&]() -> LONG {
      if (WriteValues(key, "partial", count) != 0) return ERROR_CANTWRITE;
      std::printf("ready\n");
      std::fflush(stdout);
      for (;;) pause();
    });
    return 1;
  }
  return 2;
}
