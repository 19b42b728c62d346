// Internal to platform/text: decoding and the run-by-run mapping shared by Utf8.cpp and
// Utf8Qt.cpp.
#pragma once

#include <string>
#include <string_view>

#include "platform/text/Utf8.h"

namespace text::detail {

// Length of the valid UTF-8 sequence that starts at s[i], or 0 when the byte there starts none;
// the code point goes to *code_point when asked for.
std::size_t DecodeSequence(std::string_view s, std::size_t i, char32_t* code_point);

// -1, 0 or 1 as a is before, equal to or after b, their ASCII letters taken in lower case.
inline int AsciiCompareIgnoreCase(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = static_cast<unsigned char>(AsciiLower(a[i]));
    const unsigned char y = static_cast<unsigned char>(AsciiLower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Maps ASCII through AsciiLower and every maximal run of valid non-ASCII text through
// convert(run, &out), which appends the run's mapping; stray bytes are kept.
template <typename Convert>
std::string MapValidRuns(std::string_view s, Convert convert) {
  // Most names are ASCII throughout: mapped in place, up to the first other byte.
  std::string out(s);
  std::size_t i = 0;
  for (; i < out.size() && static_cast<unsigned char>(out[i]) < 0x80; ++i)
    out[i] = AsciiLower(out[i]);
  if (i == out.size()) return out;
  out.resize(i);
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(AsciiLower(static_cast<char>(c)));
      ++i;
      continue;
    }
    std::size_t run_end = i;
    while (run_end < s.size() && static_cast<unsigned char>(s[run_end]) >= 0x80) {
      const std::size_t n = DecodeSequence(s, run_end, nullptr);
      if (n == 0) break;
      run_end += n;
    }
    if (run_end == i) {
      out.push_back(s[i]);  // a stray byte stays as it is
      ++i;
      continue;
    }
    convert(s.substr(i, run_end - i), &out);
    i = run_end;
  }
  return out;
}

}  // namespace text::detail
