/*
 * Decodes UTF-8 strictly and builds case folding, validation and cutting on that one decoder.
 * DecodeSequence reports 0 for bytes that form no valid sequence, and each caller decides what
 * that means: IsValidUtf8 fails, while LastCharLength counts a single byte. EqualsIgnoreCase
 * compares ASCII directly and turns to FoldCase for the rest.
 */
#include "platform/text/Utf8.h"

#include <algorithm>
#include <cstring>

#include "platform/text/Utf8Runs.h"

namespace text {
namespace {

struct CaseFold {
  char32_t code_point;
  const char* folded;  // UTF-8
};

#include "CaseFoldTable.inc"

// The folded form of a code point that folding changes, or null.
const char* FoldedCodePoint(char32_t cp) {
  // The binary search needs kCaseFolds sorted by ascending code_point.
  const auto it = std::lower_bound(
      std::begin(kCaseFolds), std::end(kCaseFolds), cp,
      [](const CaseFold& entry, char32_t wanted) { return entry.code_point < wanted; });
  return it != std::end(kCaseFolds) && it->code_point == cp ? it->folded : nullptr;
}

}  // namespace

namespace detail {

std::size_t DecodeSequence(std::string_view s, std::size_t i, char32_t* code_point) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  // The caller must pass i below s.size(). Leads C0 and C1 could only begin overlong forms and F5
  // upwards only values past U+10FFFF, so they are refused here. E2 82 AC gives 2, then 0x82, then
  // 0x20AC.
  const unsigned char lead = byte(i);
  std::size_t length;
  char32_t cp;
  if (lead < 0x80) {
    length = 1, cp = lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07;
  } else {
    return 0;
  }
  if (i + length > s.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
  if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
  if (code_point) *code_point = cp;
  return length;
}

}  // namespace detail

using detail::DecodeSequence;

std::size_t SequenceLength(std::string_view s, std::size_t i) {
  return DecodeSequence(s, i, nullptr);
}

std::string FoldCase(std::string_view s) {
  return detail::MapValidRuns(s, [](std::string_view run, std::string* out) {
    for (std::size_t i = 0; i < run.size();) {
      char32_t cp = 0;
      // The loop relies on the run being valid: a length of 0 would never advance it.
      const std::size_t n = DecodeSequence(run, i, &cp);
      const char* folded = FoldedCodePoint(cp);
      if (folded) {
        out->append(folded);
      } else {
        out->append(run.substr(i, n));
      }
      i += n;
    }
  });
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // Different lengths prove nothing, as folding can change the byte count: the three-byte Kelvin
  // sign folds to a one-byte k.
  if (a.size() == b.size()) {
    bool ascii = true;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const char x = a[i], y = b[i];
      if ((static_cast<unsigned char>(x) | static_cast<unsigned char>(y)) >= 0x80) {
        ascii = false;
        break;
      }
      if (AsciiLower(x) != AsciiLower(y)) return false;
    }
    if (ascii) return true;
  }
  return FoldCase(a) == FoldCase(b);
}

bool IsValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = DecodeSequence(s, i, nullptr);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::size_t LastCharLength(std::string_view s) {
  if (s.empty()) return 0;
  // Only a sequence that fills exactly the last n bytes counts. For C3 A9, A9 alone gives 0, then
  // C3 gives 2.
  for (std::size_t n = 1; n <= 4 && n <= s.size(); ++n) {
    const std::size_t start = s.size() - n;
    if (DecodeSequence(s, start, nullptr) == n) return n;
  }
  return 1;
}

std::size_t CopyCut(std::string_view s, char* buffer, std::size_t size) {
  if (size == 0) return 0;
  std::size_t length = s.size();
  if (length > size - 1) {
    // Cut after the last whole character that fits; a text that fits, the usual case, is not read.
    length = 0;
    // With size 3, "a" followed by C3 A9 keeps only "a": the next character would end at 3, past
    // the 2 bytes left beside the terminator.
    while (length < s.size()) {
      const std::size_t next = length + CharLength(s, length);
      if (next > size - 1) break;
      length = next;
    }
  }
  std::memcpy(buffer, s.data(), length);
  buffer[length] = '\0';
  return length;
}

}  // namespace text
