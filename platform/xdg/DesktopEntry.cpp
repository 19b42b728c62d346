/*
 * Turns strings into the escaped and quoted forms of desktop-entry files, one character at a time,
 * and reads the escapes back.
 */
#include "platform/xdg/DesktopEntry.h"

namespace xdg {

std::string DesktopEntryValue(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      // Two leading blanks become "\s ": the second is no longer at the start and stays as it is.
      case ' ': out += i == 0 ? "\\s" : " "; break;
      default: out += c;
    }
  }
  return out;
}

std::string ReadDesktopEntryValue(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash that ends the value has nothing to escape and is kept.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (value[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      default: out += value[i];
    }
  }
  return out;
}

std::string ExecArgument(std::string_view arg) {
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string body;
  for (const char c : arg) body += c == '%' ? std::string("%%") : std::string(1, c);
  // The test looks at the argument before doubling: 50% gives 50%% without quotes, a$b gives
  // "a\$b". An empty argument is quoted, or it would vanish from the line.
  if (!arg.empty() && arg.find_first_of(kReserved) == std::string_view::npos) return body;
  std::string quoted = "\"";
  for (const char c : body) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace xdg
