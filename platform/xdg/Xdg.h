// The user's folders by the XDG base directory rules: a variable that is unset, empty or not an
// absolute path falls back to its default below the home folder, and the home folder to the
// password database when HOME is unset.
#pragma once

#include <string>
#include <vector>

namespace xdg {

std::string Home();
std::string DataHome();    // $XDG_DATA_HOME or ~/.local/share
std::string ConfigHome();  // $XDG_CONFIG_HOME or ~/.config
std::string StateHome();   // $XDG_STATE_HOME or ~/.local/state
// The shared data folders, in order of precedence: the absolute paths of $XDG_DATA_DIRS, or
// /usr/local/share and /usr/share when it is unset or empty. Relative entries are ignored, as the
// rules ask, so a variable holding only those names no folder at all.
std::vector<std::string> DataDirs();
// The shared configuration folders, in the same way: $XDG_CONFIG_DIRS, or /etc/xdg.
std::vector<std::string> ConfigDirs();
// $XDG_RUNTIME_DIR, or "" when the session gives none (the caller picks a folder of its own).
std::string RuntimeDir();

}  // namespace xdg
