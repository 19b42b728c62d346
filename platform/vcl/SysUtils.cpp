/*
 * Builds message texts from a pattern and typed arguments, and turns text into 32-bit integers.
 * Format walks the pattern once; the exception constructors in the header use it for their
 * messages. Both StrToInt and StrToIntDef rest on TryStrToInt and differ only in what a refused
 * text gives: an exception or the default.
 */
#include "platform/vcl/SysUtils.h"

#include "platform/vcl/ResStrings.h"

namespace vcl {

std::string Format(std::string_view format, std::initializer_list<FormatArg> args) {
  std::string out;
  auto next = args.begin();
  const auto invalid = [&] {
    return EConvertError("Format '" + std::string(format) +
                         "' invalid or incompatible with argument");
  };
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    if (++i == format.size()) throw invalid();
    const char directive = format[i];
    if (directive == '%') {
      out += '%';
      continue;
    }
    if (next == args.end()) throw invalid();
    const FormatArg& arg = *next++;
    if ((directive == 's' || directive == 'S') && arg.IsText()) {
      out += arg.Text();
    } else if ((directive == 'd' || directive == 'D') && !arg.IsText()) {
      out += std::to_string(arg.Number());
    } else {
      throw invalid();
    }
  }
  return out;
}

bool TryStrToInt(std::string_view s, int& value) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  const bool hex = i < s.size() && s[i] == '$';
  if (hex) ++i;
  // Refuses an empty text as well as a lone sign or "$", such as "-" or "+$".
  if (i == s.size()) return false;
  const int base = hex ? 16 : 10;
  std::uint64_t magnitude = 0;
  for (; i < s.size(); ++i) {
    const int digit = HexDigitValue(s[i]);
    if (digit < 0 || digit >= base) return false;
    magnitude = magnitude * base + static_cast<std::uint64_t>(digit);
    // Checked after each digit, so the next product is at most 0xFFFFFFFF * 16 + 15 and cannot
    // overflow 64 bits.
    if (magnitude > 0xFFFFFFFFull) return false;
  }
  if (hex) {
    const auto bits = static_cast<std::uint32_t>(magnitude);
    // Negates in unsigned arithmetic, which wraps: "-$1" becomes 0xFFFFFFFF, stored as -1.
    value = static_cast<std::int32_t>(negative ? 0u - bits : bits);
    return true;
  }
  const std::int64_t result =
      negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  // The wider type lets "-2147483648" pass while "2147483648" is refused.
  if (result < INT32_MIN || result > INT32_MAX) return false;
  value = static_cast<int>(result);
  return true;
}

int StrToInt(std::string_view s) {
  int value = 0;
  if (!TryStrToInt(s, value)) throw EConvertError(SInvalidInteger, {s});
  return value;
}

int StrToIntDef(std::string_view s, int default_value) {
  int value = 0;
  return TryStrToInt(s, value) ? value : default_value;
}

}  // namespace vcl
