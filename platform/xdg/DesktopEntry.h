// Writing desktop-entry files (autostart entries, file-manager actions): the escaping of a string
// value and the quoting of one Exec argument, by the desktop entry rules.
#pragma once

#include <string>
#include <string_view>

namespace xdg {

// A string value: \ \n \t \r escaped, a leading blank as \s.
std::string DesktopEntryValue(std::string_view value);
// The text of a string value as a file holds it: the escapes above read back.
std::string ReadDesktopEntryValue(std::string_view value);
// One argument of an Exec line: in double quotes when it holds a reserved character, with the
// characters " ` $ and \ escaped inside them; a literal % is doubled, since % starts a field code.
std::string ExecArgument(std::string_view arg);

}  // namespace xdg
