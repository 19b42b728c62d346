/*
 * Checks percent-escaping in both directions, with one table of kept bytes for URI paths and one
 * for the journal. The first two tests escape text and unescape it again, by chosen samples and
 * then over all byte values. The last one feeds hand-written escapes to AppendUnescaped and,
 * through a .trashinfo file on disk, to ReadInfo, and expects both to accept and refuse the same
 * input.
 */
#include "platform/shell/PercentEscape.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/shell/Trash.h"
#include "tests/support/TestSupport.h"

namespace {

using shell::detail::AppendEscaped;
using shell::detail::AppendUnescaped;
using shell::detail::kJournalBytes;
using shell::detail::kUriPathBytes;

TEST(PercentEscape, EachRuleKeepsItsOwnBytes) {
  struct Case {
    const char* what;
    std::string text;
    const shell::detail::KeptBytes* kept;
    std::string escaped;
  };
  // The journal keeps valid UTF-8 but escapes bytes that do not form it. In the last row C3 needs
  // a continuation byte and "(" is none, so C3 is escaped and "(" stays.
  const Case cases[] = {
      {"uri: unreserved and slash", "/a-Z_0.9~/", &kUriPathBytes, "/a-Z_0.9~/"},
      {"uri: space, percent, UTF-8", "a b%\xc3\xa9", &kUriPathBytes, "a%20b%25%C3%A9"},
      {"uri: reserved bytes", "?#[]@!$&'()*+,;=:", &kUriPathBytes,
       "%3F%23%5B%5D%40%21%24%26%27%28%29%2A%2B%2C%3B%3D%3A"},
      {"journal: text stays", "/a b?#\xc3\xa9\xe2\x82\xac", &kJournalBytes,
       "/a b?#\xc3\xa9\xe2\x82\xac"},
      {"journal: separators and control bytes", "a\tb\nc\rd\x01\x7f", &kJournalBytes,
       "a%09b%0Ac%0Dd%01%7F"},
      {"journal: percent and stray bytes", "%\xff\xc3(\xed\xa0\x80", &kJournalBytes,
       "%25%FF%C3(%ED%A0%80"},  // a lone lead byte, a surrogate: not UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The prefix proves that both functions append to the string and leave its earlier content
    // alone.
    std::string escaped = "kept:";
    AppendEscaped(escaped, c.text, *c.kept);
    EXPECT_EQ(escaped, "kept:" + c.escaped);
    std::string back = "kept:";
    ASSERT_TRUE(AppendUnescaped(back, c.escaped));
    EXPECT_EQ(back, "kept:" + c.text);
  }
}

TEST(PercentEscape, EveryByteComesBack) {
  std::string all;
  // The counter is an int because a char could never reach 256 to end the loop.
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  for (const auto* kept : {&kUriPathBytes, &kJournalBytes}) {
    std::string escaped, back;
    AppendEscaped(escaped, all, *kept);
    ASSERT_TRUE(AppendUnescaped(back, escaped));
    EXPECT_EQ(back, all);
  }
}

// The unescaping reads exactly two hex digits after each "%": what a number parser would also
// take (a sign, a space, a single digit) is refused, in the journal and in a .trashinfo alike.
TEST(PercentEscape, OnlyTwoHexDigitsDecode) {
  struct Case {
    std::string escaped;
    bool valid;
    std::string text;
  };
  // The row with %00 gives its length, 3, because a plain literal would end at the zero byte.
  const Case cases[] = {
      {"/a%41%4a%4A", true, "/aAJJ"},
      {"/%00%ff", true, std::string("/\0\xff", 3)},
      {"/plain", true, "/plain"},
      {"/%-1", false, ""},
      {"/%+1", false, ""},
      {"/% F", false, ""},
      {"/%\tF", false, ""},
      {"/%0x", false, ""},
      {"/%G0", false, ""},
      {"/%4", false, ""},
      {"/%", false, ""},
      {"/%%41", false, ""},
  };
  testing_support::TempDir trash;
  // ReadInfo gets the trash folder and the bare entry name, so the file must lie in "info" with
  // the .trashinfo suffix.
  std::filesystem::create_directory(trash / "info");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escaped);
    std::string text;
    EXPECT_EQ(AppendUnescaped(text, c.escaped), c.valid);
    // The decoded text is compared only on success; what a refused input leaves in the output is
    // not pinned down.
    if (c.valid) {
      EXPECT_EQ(text, c.text);
    }
    testing_support::WriteFile(
        trash / "info/entry.trashinfo",
        "[Trash Info]\nPath=" + c.escaped + "\nDeletionDate=2024-01-01T00:00:00\n");
    shell::trash::Entry entry;
    EXPECT_EQ(shell::trash::ReadInfo(trash.str(), "entry", &entry), c.valid);
    if (c.valid) {
      EXPECT_EQ(entry.original, c.text);
    }
  }
}

}  // namespace
