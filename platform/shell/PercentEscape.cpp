#include "platform/shell/PercentEscape.h"

#include "platform/text/Utf8.h"

namespace shell::detail {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

void AppendEscaped(std::string& out, std::string_view s, const KeptBytes& kept) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < s.size();) {
    const auto byte = static_cast<unsigned char>(s[i]);
    if (kept.byte[byte]) {
      // A run of kept bytes, most of a name, goes in one append: a journal writes two names a file.
      std::size_t end = i + 1;
      while (end < s.size() && kept.byte[static_cast<unsigned char>(s[end])]) ++end;
      out.append(s, i, end - i);
      i = end;
      continue;
    }
    if (byte >= 0x80 && kept.utf8) {
      if (const std::size_t n = text::SequenceLength(s, i)) {
        out.append(s.substr(i, n));
        i += n;
        continue;
      }
    }
    out.push_back('%');
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 15]);
    ++i;
  }
}

bool AppendUnescaped(std::string& out, std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out.push_back(s[i]);
      continue;
    }
    // Exactly two hex digits: no sign, no space, no "0x" (as a number parser would take).
    if (s.size() - i < 3) return false;
    const int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return true;
}

}  // namespace shell::detail
