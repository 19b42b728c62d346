#include "platform/layout/Layout.h"

#include <filesystem>
#include <mutex>

namespace layout {
namespace {

std::mutex folder_mutex;
std::string module_folder;  // set by SetModuleFolder

}  // namespace

std::string ProgramFile() {
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

std::string ProgramFolder() {
  const std::string file = ProgramFile();
  return file.substr(0, file.rfind('/') + 1);
}

std::string ModulePath(std::string_view file_name) {
  {
    const std::lock_guard lock(folder_mutex);
    if (!module_folder.empty()) return module_folder + "/" + std::string(file_name);
  }
  const std::string folder = ProgramFolder();
  // Never a path relative to the current folder: a bare name, which dlopen looks for in the
  // program's run path and the system's folders.
  if (folder.empty()) return std::string(file_name);
  std::string beside = folder + std::string(file_name);
  std::error_code error;
  if (std::filesystem::exists(beside, error)) return beside;
  return (std::filesystem::path(folder) / SUITE_PRIVATE_LIBDIR_FROM_BINDIR / file_name)
      .lexically_normal()
      .string();
}

void SetModuleFolder(std::string folder) {
  const std::lock_guard lock(folder_mutex);
  module_folder = std::move(folder);
}

}  // namespace layout
