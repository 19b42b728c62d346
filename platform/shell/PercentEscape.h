// "%XX" escaping of bytes, for the .trashinfo files and the undo journal. The two keep different
// bytes as they are, so the escaping takes the set to keep; the unescaping is the same for both.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace shell::detail {

// The bytes an escaped text holds as they are; every other byte becomes "%XX" (upper-case hex).
struct KeptBytes {
  std::array<bool, 256> byte{};  // single bytes, by value
  bool utf8 = false;             // also every whole valid UTF-8 sequence (bytes from 0x80 up)
};

// A .trashinfo Path, escaped as a URI path (RFC 2396): only the unreserved bytes and "/" stay.
inline constexpr KeptBytes kUriPathBytes = [] {
  KeptBytes kept;
  for (int c = 0; c < 256; ++c)
    kept.byte[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
  return kept;
}();

// A journal field: readable text stays readable; the field and line separators (tab, line ends)
// and every other control byte, "%" and bytes that are not UTF-8 do not.
inline constexpr KeptBytes kJournalBytes = [] {
  KeptBytes kept;
  for (int c = 0x20; c < 0x7f; ++c) kept.byte[c] = c != '%';
  kept.utf8 = true;
  return kept;
}();

void AppendEscaped(std::string& out, std::string_view s, const KeptBytes& kept);

// Appends s with each "%XX" turned back into its byte. False when a "%" is not followed by exactly
// two hex digits; out then holds whatever came before it.
[[nodiscard]] bool AppendUnescaped(std::string& out, std::string_view s);

}  // namespace shell::detail
