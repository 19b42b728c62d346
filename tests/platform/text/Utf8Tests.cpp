#include "platform/text/Utf8.h"

#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(Utf8, FoldCaseFoldsLettersAndKeepsStrayBytes) {
  EXPECT_EQ(text::FoldCase("New Name ÄÖ.JPG"), "new name äö.jpg");
  EXPECT_EQ(text::FoldCase("ΣΟΦΙΑ"), "σοφια");
  EXPECT_EQ(text::FoldCase("A\xff\xfe"
                           "B"),
            "a\xff\xfe"
            "b");
  EXPECT_TRUE(text::EqualsIgnoreCase("ÉTÉ.txt", "été.TXT"));
  EXPECT_FALSE(text::EqualsIgnoreCase("a\xff", "a\xfe"));
}

// FoldCase runs without Qt on a table taken from Qt's: every code point, and runs of several
// (ß and the ligatures fold to more than one), must fold exactly as Qt folds them.
TEST(Utf8, FoldCaseFoldsEveryCodePointAsQtDoes) {
  const auto qt_fold = [](const std::string& s) {
    return QString::fromStdString(s).toCaseFolded().toStdString();
  };
  std::string all;
  for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string one = QString::fromUcs4(&cp, 1).toStdString();
    ASSERT_EQ(text::FoldCase(one), qt_fold(one)) << "U+" << std::hex << static_cast<unsigned>(cp);
    if (cp < 0x3000) all += one;
  }
  EXPECT_EQ(text::FoldCase(all), qt_fold(all));
  EXPECT_EQ(text::FoldCase("STRASSE ßtraße ﬁle ΣΊΣΥΦΟΣ"), qt_fold("STRASSE ßtraße ﬁle ΣΊΣΥΦΟΣ"));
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

// A combining mark belongs to the character before it.
TEST(Utf8, CombiningMarksGoWithTheCharacterBeforeThem) {
  struct Case {
    const char* s;
    std::size_t last_letter;
    bool ends_with_letter;
  };
  const Case cases[] = {
      {"Cafe\u0301", 3, true},     // e and a combining acute
      {"e\u0301\u0323", 5, true},  // two marks on one letter
      {"a1\u0301", 3, false},      // a mark on a digit
      {"\u0301\u0301", 4, false},  // marks with nothing before them
      {"\xff\u0301", 3, false},    // a mark on a stray byte
      {"\u0915\u093f", 6, true},   // a spacing vowel sign on a Devanagari letter
      {"Caf\u00e9", 2, true},      // the composed form: one character
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::LastLetterLength(c.s), c.last_letter) << c.s;
    EXPECT_EQ(text::EndsWithLetter(c.s), c.ends_with_letter) << c.s;
  }
}

TEST(Utf8, LocaleOrderIgnoresCaseOnlyWhenAsked) {
  EXPECT_LT(text::CompareTextLocale("apple", "Banana"), 0);
  EXPECT_EQ(text::CompareTextLocale("ABC", "abc"), 0);
  EXPECT_NE(text::CompareStrLocale("ABC", "abc"), 0);
}

TEST(Utf8, SortingKeepsTheOrderOfEachComparison) {
  // Accents, case, digits, punctuation (some between the upper and the lower case letters), stray
  // bytes and texts equal but for case, whose first comer must stay first; as bare names, as paths
  // in one folder and in several.
  const std::vector<std::string> names = {
      "b.txt",   "Zeta",   "ABC", "\xe9t\xe9", "abc",   "\xc3\xa9t\xc3\xa9",
      "file 10", "file 9", "a-b", "ab",        "\xff",  "ÉTÉ",
      "",        "a b",    "été", "Abc",       "z\xff", "z\xfe",
      "10",      "9",      "a_b", "A[b",       "a`B"};
  const auto in = [&](const std::vector<std::string>& folders) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < names.size(); ++i)
      texts.push_back(folders[i % folders.size()] + names[i]);
    return texts;
  };
  for (const auto& texts : {names, in({"/d/"}), in({"/d/é/"}), in({"/d/", "/D/", "/d/e/", "/"})}) {
    std::vector<std::string> sorted;
    for (const std::uint32_t i :
         text::LocaleOrder(texts.size(), [&](std::size_t i) { return std::string_view(texts[i]); }))
      sorted.push_back(texts[i]);
    std::vector<std::string> expected = texts;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const std::string& a, const std::string& b) {
                       return text::CompareTextLocale(a, b) < 0;
                     });
    EXPECT_EQ(sorted, expected);
  }
}

TEST(Utf8, CapitalizeFirstTouchesOnlyAWholeFirstCharacter) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text document", "Plain text document"},
      {"\xc3\xa9t\xc3\xa9", "\xc3\x89t\xc3\xa9"},  // été
      {"JPEG image", "JPEG image"},
      {"3D model", "3D model"},
      {"\xff"
       "abc",
       "\xff"
       "abc"},  // a stray byte is kept, not decoded
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(text::CapitalizeFirst(in), out) << in;
}

}  // namespace
