#include "platform/xdg/Xdg.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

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

std::string RuntimeDir() {
  const char* value = std::getenv("XDG_RUNTIME_DIR");
  return value && value[0] == '/' ? value : "";
}

}  // namespace xdg
