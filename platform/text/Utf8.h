// Text helpers for the UTF-8 that stands in for the system's single-byte text.
// Names may hold bytes that are not UTF-8 (Linux file names are bytes): every helper keeps such
// bytes as they are and never cuts a valid sequence in two.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// Unicode case folding of every valid sequence; other bytes are kept. Two names are equal without
// regard to case when their folded forms are equal.
std::string FoldCase(std::string_view s);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

bool IsValidUtf8(std::string_view s);

// ASCII folds to itself or its lower case alone: most names need nothing more.
inline char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}
inline bool IsAscii(std::string_view s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Length of the valid UTF-8 sequence that starts at s[i] (1 for ASCII), or 0 when the byte there
// starts none: a stray byte, an overlong form, a surrogate or a value past U+10FFFF.
std::size_t SequenceLength(std::string_view s, std::size_t i);
// Length of the character at s[i]: a whole valid sequence, or one stray byte.
inline std::size_t CharLength(std::string_view s, std::size_t i) {
  const std::size_t n = SequenceLength(s, i);
  return n ? n : 1;
}

// Length in bytes of the last character of s: a whole valid sequence, or one stray byte.
std::size_t LastCharLength(std::string_view s);

// Copies as much of s as fits into a buffer of size bytes, with the terminator, never cutting a
// character in two, and returns the bytes copied before the terminator. Nothing is written when
// size is 0.
std::size_t CopyCut(std::string_view s, char* buffer, std::size_t size);

// Length in bytes of the last character of s with the combining marks that follow it: a mark
// belongs to the character before it ("e" and a combining acute are one letter). Marks with
// nothing before them are one such character together.
std::size_t LastLetterLength(std::string_view s);

// Whether the last character of s, not counting the combining marks after it, is a Unicode letter
// (a stray byte is not).
bool EndsWithLetter(std::string_view s);

// The lower case of every valid sequence; other bytes are kept.
std::string ToLower(std::string_view s);
// s with its first character in upper case, as a title; s as it is when it starts with a byte that
// begins no valid sequence.
std::string CapitalizeFirst(std::string_view s);

// Case-insensitive comparison in the user's locale order (the collator of the user's locale).
int CompareTextLocale(std::string_view a, std::string_view b);
// Case-sensitive comparison in the user's locale order.
int CompareStrLocale(std::string_view a, std::string_view b);
// The indexes 0 .. count - 1 in the order of CompareTextLocale on text(index), ties in index order.
std::vector<std::uint32_t> LocaleOrder(std::size_t count,
                                       const std::function<std::string_view(std::size_t)>& text);

}  // namespace text
