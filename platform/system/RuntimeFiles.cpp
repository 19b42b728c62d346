/*
 * Chooses and prepares the user's private folders and builds file names inside them. A folder
 * counts only after PrivateFolder has made or checked it, and an empty string stands for an
 * unusable one; FileIn passes that on as an empty path, so callers test just the final result.
 */
#include "platform/system/RuntimeFiles.h"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "platform/xdg/Xdg.h"

namespace sys {
namespace {

bool PrivateFolder(const std::string& path) {
  // An existing entry is acceptable at this point; the checks below decide whether it is the
  // user's own folder.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info {};
  // Not followed: a link planted by someone else must not redirect the user's locks.
  if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid())
    return false;
  // Any group or other bit triggers the chmod: 0755 & 077 is 055, so the mode is tightened to
  // 0700.
  return (info.st_mode & 077) == 0 || chmod(path.c_str(), 0700) == 0;
}

std::string Digest(const std::string& name) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::string RuntimeFolderName() {
  const std::string base = xdg::RuntimeDir();
  return base.empty() ? "/tmp/brindlework-" + std::to_string(getuid()) : base + "/brindlework";
}

std::string MarkerFolderName() { return xdg::StateHome() + "/brindlework/instances"; }

}  // namespace

std::string RuntimeFolder() {
  const std::string folder = RuntimeFolderName();
  return PrivateFolder(folder) ? folder : "";
}

std::vector<std::string> MarkerFolders() {
  std::vector<std::string> folders = {RuntimeFolder()};
  const std::string state = MarkerFolderName();
  std::error_code error;
  // Only the parents are made here; PrivateFolder makes the last folder itself, with mode 0700.
  std::filesystem::create_directories(std::filesystem::path(state).parent_path(), error);
  folders.push_back(!error && PrivateFolder(state) ? state : "");
  return folders;
}

std::vector<std::string> MarkerFolderNames() { return {RuntimeFolderName(), MarkerFolderName()}; }

std::string FileIn(const std::string& folder, const std::string& prefix, const std::string& name) {
  if (folder.empty()) return "";
  std::string escaped;
  for (const char c : name) {
    // Escaping "%" as well keeps names apart: "a/b" becomes "a%2Fb", while a literal "a%2Fb"
    // becomes "a%252Fb".
    if (c == '/')
      escaped += "%2F";
    else if (c == '%')
      escaped += "%25";
    else
      escaped += c;
  }
  // Room for a suffix such as ".lock" beside a socket's own name.
  constexpr std::size_t kSocketPath = sizeof(sockaddr_un::sun_path) - 1 - 8;
  std::string path = folder + "/" + prefix + escaped;
  // With Linux's 108-byte sun_path the limit is 99 characters. The digest form adds just 17
  // characters after the prefix, however long the name is.
  if (prefix.size() + escaped.size() > 200 || path.size() > kSocketPath)
    path = folder + "/" + prefix + "#" + Digest(name);
  return path;
}

std::string RuntimeFile(const std::string& prefix, const std::string& name) {
  return FileIn(RuntimeFolder(), prefix, name);
}

}  // namespace sys
