/*
 * Writes ini files into a temporary folder and reads them back through TIniFile, covering the
 * conversion of numbers and booleans, the matching of sections and keys, the length limit on
 * values, and paths that are missing, no regular file or too large. The file is written in full
 * before its reader is constructed. A getter that returns its default reports a value that is
 * absent or cannot be converted.
 */
#include "platform/vcl/IniFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>

#include "tests/support/TestSupport.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;
using vcl::TIniFile;

TEST(IniFile, ReadsIntegersAsTheClassLibraryDoes) {
  struct Case {
    const char* written;
    int expected;  // kDefault: the value is no integer
  };
  // No case spells -7, so this result can only mean that the default was returned.
  constexpr int kDefault = -7;
  const Case cases[] = {
      {"0x80", 128},
      {"0X1f", 31},
      {"$1F", 31},
      {"0xFFFFFFFF", -1},  // eight hexadecimal digits wrap
      {"0x100000000", kDefault},
      {"0x", kDefault},
      {"  42 ", 42},
      {"-5", -5},
      {"2000000000", 2000000000},
      {"99999999999", kDefault},
      {"abc", kDefault},
      {"12abc", kDefault},
      {"1e3", kDefault},
      {"", kDefault},
      {"10 ; a comment after a value is part of it", kDefault},
      {"\"17\"", 17},
  };
  TempDir dir;
  std::string text = "[Horizontal]\n";
  // Each case gets a key of its own, k0, k1 and so on, because only the first of duplicate keys is
  // read; the second loop rebuilds the same names from the index.
  for (std::size_t i = 0; i < std::size(cases); ++i)
    text += "k" + std::to_string(i) + "=" + cases[i].written + "\n";
  WriteFile(dir / "index.ini", text);
  const TIniFile ini(dir / "index.ini");
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(ini.ReadInteger("Horizontal", "k" + std::to_string(i), kDefault), cases[i].expected)
        << '"' << cases[i].written << '"';
}

TEST(IniFile, ReadsBooleansAsIntegers) {
  TempDir dir;
  WriteFile(dir / "a.ini", "[s]\nzero=0\none=1\nminus=-1\nhex=0x10\nyes=yes\n");
  const TIniFile ini(dir / "a.ini");
  // With one default alone, a wrong fallback could pass unnoticed: "zero" must be false even when
  // the default is true, while "yes", which is no integer, must follow the default both times.
  for (bool def : {false, true}) {
    EXPECT_FALSE(ini.ReadBool("s", "zero", def));
    EXPECT_TRUE(ini.ReadBool("s", "one", def));
    EXPECT_TRUE(ini.ReadBool("s", "minus", def));
    EXPECT_TRUE(ini.ReadBool("s", "hex", def));
    EXPECT_EQ(ini.ReadBool("s", "yes", def), def);
    EXPECT_EQ(ini.ReadBool("s", "missing", def), def);
  }
}

TEST(IniFile, FindsSectionsAndKeysByTheProfileRules) {
  TempDir dir;
  // The lines end in CRLF, in a lone CR or in LF, and all three must separate them. Blanks around
  // names and values and the text after a closing bracket are dropped, so "  Width =  80  " yields
  // "80".
  WriteFile(dir / "a.ini",
            "\xEF\xBB\xBF"  // a byte order mark before the first header
            "orphan=1\r\n"
            "[ Horizontal ] trailing text\r\n"
            "; width=1\r\n"
            "  Width =  80  \r\n"
            "WIDTH=90\r\n"
            "Empty=\r\n"
            "quoted = ' a b '\r\n"
            "no equals sign\r\n"
            "=5\r\n"
            "[Bare]\r\n"
            "[vertical]\rheight=7\r"
            "[HORIZONTAL]\nX=3\nwidth=100\n"
            "[Élan]\nclé=v\n");
  const TIniFile ini(dir / "a.ini");
  EXPECT_EQ(ini.ReadString("horizontal", "width", "d"), "80");  // the first of duplicates
  EXPECT_EQ(ini.ReadInteger("HORIZONTAL", "WiDtH", 0), 80);
  EXPECT_EQ(ini.ReadString("Horizontal", "Empty", "d"), "");
  // The quotes go, but the blanks inside them are kept.
  EXPECT_EQ(ini.ReadString("Horizontal", "quoted", "d"), " a b ");
  EXPECT_EQ(ini.ReadInteger("Vertical", "Height", 0), 7);
  EXPECT_EQ(ini.ReadString("élan", "CLÉ", "d"), "v");
  // A later section of the same name is never read, and a key before any header belongs to none.
  EXPECT_EQ(ini.ReadInteger("Horizontal", "X", -1), -1);
  EXPECT_EQ(ini.ReadString("", "orphan", "d"), "d");
  EXPECT_EQ(ini.ReadString("Missing", "width", "d"), "d");
  EXPECT_EQ(ini.ReadString("Horizontal", "missing", "d"), "d");
  EXPECT_EQ(ini.ReadString("Horizontal", "no equals sign", "d"), "d");

  EXPECT_TRUE(ini.SectionExists("HORIZONTAL"));
  EXPECT_FALSE(ini.SectionExists("Bare"));  // no key, so it does not exist
  EXPECT_FALSE(ini.SectionExists("Missing"));
  // A key with an empty value exists, unlike a missing one, which is why ReadString gave "" above
  // and not the default.
  EXPECT_TRUE(ini.ValueExists("horizontal", "EMPTY"));
  EXPECT_FALSE(ini.ValueExists("Horizontal", "X"));
  EXPECT_FALSE(ini.ValueExists("Horizontal", ""));
}

TEST(IniFile, CutsLongValuesOnACharacterBoundary) {
  TempDir dir;
  // 1022 ASCII bytes, then a two-byte letter that would end past the limit.
  const std::string value = std::string(1022, 'a') + "é" + "tail";
  WriteFile(dir / "a.ini", "[s]\nk=" + value + "\nshort=" + std::string(1023, 'b') + "\n");
  const TIniFile ini(dir / "a.ini");
  // Half of the "é" would fit in 1023 bytes, but the whole letter would need 1024, so the value
  // ends at 1022. The next key's 1023 bytes fit exactly.
  EXPECT_EQ(ini.ReadString("s", "k", ""), std::string(1022, 'a'));
  EXPECT_EQ(ini.ReadString("s", "short", "").size(), 1023u);
}

TEST(IniFile, BadFilesReadAsWhatTheirFirstMebibyteHolds) {
  TempDir dir;
  EXPECT_EQ(TIniFile(dir / "missing.ini").ReadInteger("s", "k", 3), 3);
  EXPECT_EQ(TIniFile(dir.str()).ReadInteger("s", "k", 3), 3);  // a folder
  // No process writes to this pipe, so a plain blocking open for reading would wait forever.
  ASSERT_EQ(mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
  EXPECT_EQ(TIniFile(dir / "fifo.ini").ReadInteger("s", "k", 3), 3);  // and does not hang

  // Random bytes, NULs included, around a readable section.
  std::mt19937 random(13);
  std::string binary;
  for (int i = 0; i < 100000; ++i) binary += static_cast<char>(random());
  // The newline makes the header start a line of its own, whatever byte the noise ends with.
  binary += "\n[s]\nk=0x80\n";
  for (int i = 0; i < 100000; ++i) binary += static_cast<char>(random());
  WriteFile(dir / "binary.ini", binary);
  EXPECT_EQ(TIniFile(dir / "binary.ini").ReadInteger("s", "k", 3), 128);

  // A section that begins past the first mebibyte is not read.
  std::string huge = "[early]\nk=1\n";
  // This many semicolons push [late] past the limit, while [early] lies at the very start.
  huge += std::string(TIniFile::kMaxFileSize, ';');
  huge += "\n[late]\nk=2\n";
  WriteFile(dir / "huge.ini", huge);
  const TIniFile ini(dir / "huge.ini");
  EXPECT_EQ(ini.ReadInteger("early", "k", 3), 1);
  EXPECT_EQ(ini.ReadInteger("late", "k", 3), 3);
}

}  // namespace
