/*
 * Checks the text and number helpers against tables of inputs: decimal and $-prefixed hexadecimal
 * text to int, the value of a single hexadecimal digit, and Format with its directives. Text that
 * is no integer shows as false, as the caller's default or as an EConvertError, depending on the
 * function called.
 */
#include "platform/vcl/SysUtils.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using vcl::EConvertError;

TEST(StrToInt, FollowsTheClassLibraryRules) {
  struct Case {
    const char* text;
    bool valid;
    int value;
  };
  const Case cases[] = {
      {"42", true, 42},
      {"  \t-17", true, -17},
      {"+7", true, 7},
      {"007", true, 7},
      {"2147483647", true, INT_MAX},
      {"-2147483648", true, INT_MIN},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999", false, 0},
      {"$1A", true, 26},
      {"$ff", true, 255},
      {"-$10", true, -16},
      {"$7FFFFFFF", true, INT_MAX},
      {"$FFFFFFFF", true, -1},  // eight hexadecimal digits wrap
      {"$80000000", true, INT_MIN},
      {"$000000001", true, 1},
      {"$100000000", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"12 ", false, 0},
      {"1a", false, 0},
      {"$G1", false, 0},
      {"0x10", false, 0},
      {"1.0", false, 0},
      {"+-1", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    // No case expects 12345 or -99, so neither an untouched value nor the default can pass for a
    // converted number.
    int value = 12345;
    EXPECT_EQ(vcl::TryStrToInt(c.text, value), c.valid);
    EXPECT_EQ(vcl::StrToIntDef(c.text, -99), c.valid ? c.value : -99);
    if (c.valid) {
      EXPECT_EQ(value, c.value);
      EXPECT_EQ(vcl::StrToInt(c.text), c.value);
    } else {
      EXPECT_THROW(vcl::StrToInt(c.text), EConvertError);
    }
  }
}

TEST(HexDigitValue, KnowsTheSixteenDigitsInEitherCaseAndNothingElse) {
  const std::string lower = "0123456789abcdef", upper = "0123456789ABCDEF";
  for (int i = 0; i < 256; ++i) {
    // From 128 up the result is negative where char is signed; these bytes must give -1 too.
    const char c = static_cast<char>(i);
    // In both strings the position is the digit's value, so "b" and "B" give 11.
    const std::size_t at = lower.find(c) != std::string::npos ? lower.find(c) : upper.find(c);
    SCOPED_TRACE(i);
    EXPECT_EQ(vcl::HexDigitValue(c), at == std::string::npos ? -1 : static_cast<int>(at));
  }
}

TEST(StrToInt, RaisesTheInvalidIntegerText) {
  try {
    vcl::StrToInt("12abc");
    FAIL() << "no exception";
  } catch (const vcl::Exception& e) {
    EXPECT_EQ(e.Message, "'12abc' is not a valid integer value");
    EXPECT_STREQ(e.what(), "'12abc' is not a valid integer value");
  }
}

TEST(Format, ReplacesTextsAndNumbersInOrder) {
  EXPECT_EQ(vcl::Format("Key %s has %d values (100%%)", {"Run", 3}), "Key Run has 3 values (100%)");
  // Written as a subtraction because 2147483648 does not fit in an int.
  EXPECT_EQ(vcl::Format("%d", {-2147483647 - 1}), "-2147483648");
  EXPECT_EQ(vcl::Format("no directives", {}), "no directives");
  EXPECT_EQ(vcl::Format("'%s'", {std::string("a%sb")}), "'a%sb'");  // arguments are not formats
  // Each format is wrong for a single text argument: the second %s has none left, %d needs a
  // number, %x is not accepted and the last % has no letter.
  for (const char* bad : {"%s %s", "%d", "%x", "trailing %"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(vcl::Format(bad, {"text"}), EConvertError);
  }
}

}  // namespace
