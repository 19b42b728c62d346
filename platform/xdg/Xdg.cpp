#include "platform/xdg/Xdg.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace xdg {
namespace {

std::string FromVariable(const char* name, const char* fallback_below_home) {
  const char* value = std::getenv(name);
  if (value && value[0] == '/') return value;
  return Home() + "/" + fallback_below_home;
}

}  // namespace

std::string Home() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
    return pw->pw_dir;
  return "/tmp";  // no home at all: never write below the root of the file system
}

std::string DataHome() { return FromVariable("XDG_DATA_HOME", ".local/share"); }
std::string ConfigHome() { return FromVariable("XDG_CONFIG_HOME", ".config"); }
std::string StateHome() { return FromVariable("XDG_STATE_HOME", ".local/state"); }

namespace {

// The absolute entries of a colon-separated list of folders, or the defaults when it is unset or
// empty.
std::vector<std::string> SearchDirs(const char* variable, std::vector<std::string> defaults) {
  const char* value = std::getenv(variable);
  if (!value || !value[0]) return defaults;
  std::vector<std::string> dirs;
  std::string_view rest = value;
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    if (!entry.empty() && entry[0] == '/') dirs.emplace_back(entry);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  return dirs;
}

}  // namespace

std::vector<std::string> DataDirs() {
  return SearchDirs("XDG_DATA_DIRS", {"/usr/local/share", "/usr/share"});
}

std::vector<std::string> ConfigDirs() { return SearchDirs("XDG_CONFIG_DIRS", {"/etc/xdg"}); }

std::string RuntimeDir() {
  const char* value = std::getenv("XDG_RUNTIME_DIR");
  return value && value[0] == '/' ? value : "";
}

}  // namespace xdg
