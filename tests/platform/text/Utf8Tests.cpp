#include "platform/text/Utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, FoldCaseFoldsLettersAndKeepsStrayBytes) {
  EXPECT_EQ(text::FoldCase("New Name ÄÖ.JPG"), "new name äö.jpg");
  EXPECT_EQ(text::FoldCase("ΣΟΦΙΑ"), "σοφια");
  EXPECT_EQ(text::FoldCase("A\xff\xfe" "B"), "a\xff\xfe" "b");
  EXPECT_TRUE(text::EqualsIgnoreCase("ÉTÉ.txt", "été.TXT"));
  EXPECT_FALSE(text::EqualsIgnoreCase("a\xff", "a\xfe"));
}

TEST(Utf8, LastCharacterIsNeverCutInTwo) {
  EXPECT_EQ(text::LastCharLength("abc"), 1u);
  EXPECT_EQ(text::LastCharLength("ab€"), 3u);
  EXPECT_EQ(text::LastCharLength("ab\xe2\x82"), 1u);  // a cut sequence counts byte by byte
  EXPECT_TRUE(text::EndsWithLetter("Grüß"));
  EXPECT_TRUE(text::EndsWithLetter("日本"));
  EXPECT_FALSE(text::EndsWithLetter("a1"));
  EXPECT_FALSE(text::EndsWithLetter("a\xff"));
}

TEST(Utf8, LocaleOrderIgnoresCaseOnlyWhenAsked) {
  EXPECT_LT(text::CompareTextLocale("apple", "Banana"), 0);
  EXPECT_EQ(text::CompareTextLocale("ABC", "abc"), 0);
  EXPECT_NE(text::CompareStrLocale("ABC", "abc"), 0);
}

}  // namespace
