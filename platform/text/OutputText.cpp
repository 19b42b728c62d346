/*
 * Escapes control characters in text bound for a terminal and passes text for other outputs
 * through unchanged, as decided once at construction.
 */
#include "platform/text/OutputText.h"

#include <unistd.h>

#include <cstdio>

namespace text {

std::string Printable(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  const auto escape = [&](unsigned char byte) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
    out += escaped;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto byte = static_cast<unsigned char>(s[i]);
    // Bytes 0x80 to 0x9F count as control characters only after 0xC2: C2 85 becomes \xc2\x85,
    // while C3 85, a letter, is kept.
    const bool c1 = byte == 0xC2 && i + 1 < s.size() &&
                    static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(s[i + 1]) <= 0x9F;
    if (c1) {
      escape(byte);
      escape(static_cast<unsigned char>(s[++i]));
    } else if (byte < 0x20 || byte == 0x7F) {
      escape(byte);
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

OutputText::OutputText(int fd) : terminal_(isatty(fd) == 1) {}

std::string OutputText::operator()(std::string_view s) const {
  return terminal_ ? Printable(s) : std::string(s);
}

}  // namespace text
