// The class library's exceptions, Format and integer conversions.
#pragma once

#include <concepts>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vcl {

// One argument of Format: a text (%s) or an integer (%d).
class FormatArg {
 public:
  FormatArg(const char* text) : text_(text ? text : ""), is_text_(true) {}
  FormatArg(const std::string& text) : text_(text), is_text_(true) {}
  FormatArg(std::string_view text) : text_(text), is_text_(true) {}
  template <std::integral T>
  FormatArg(T number) : number_(static_cast<std::int64_t>(number)) {}

  bool IsText() const { return is_text_; }
  std::string_view Text() const { return text_; }
  std::int64_t Number() const { return number_; }

 private:
  std::string_view text_;
  std::int64_t number_ = 0;
  bool is_text_ = false;
};

// Replaces %s with a text argument and %d with an integer one, in order; %% is a percent sign.
// A directive without its argument, of the wrong kind, or unknown raises EConvertError.
std::string Format(std::string_view format, std::initializer_list<FormatArg> args);

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : Message(std::move(message)) {}
  // The class library's CreateFmt.
  Exception(std::string_view format, std::initializer_list<FormatArg> args)
      : Message(Format(format, args)) {}
  const char* what() const noexcept override { return Message.c_str(); }

  std::string Message;
};

class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// The value of a hexadecimal digit (either case), or -1 for any other character. A decimal digit
// is a value below 10.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Leading blanks, an optional sign, then decimal digits or "$" and up to 8 hexadecimal digits
// (which wrap into a signed number: "$FFFFFFFF" is -1). Nothing may follow; a decimal value must
// fit a signed 32-bit integer.
bool TryStrToInt(std::string_view s, int& value);
// Raises EConvertError with SInvalidInteger.
int StrToInt(std::string_view s);
int StrToIntDef(std::string_view s, int default_value);

}  // namespace vcl
