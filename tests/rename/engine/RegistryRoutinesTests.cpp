/*
 * Checks the registry routines against the store itself: what they write is looked at with plain
 * registry calls, and what they read is often put there with such calls, which also give types and
 * texts that the write routines do not produce. Store and StoreText do the planting, KeyExists
 * looks for a key. One test goes a level deeper and locks the database file behind the registry,
 * to show that a write did not take place.
 */
#include "rename/engine/Brindlework_RegistryRoutines.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>

#include "platform/registry/WinReg.h"
#include "platform/vcl/SysUtils.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr const char* kKey = "Software\\Brindlework\\Quillon";

class RegistryRoutinesTest : public ::testing::Test {
 protected:
  // Opening, unlike RegCreateKeyExA, does not create a missing key, so the look itself cannot
  // spoil a test for absence.
  static bool KeyExists(const char* path) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }
  static void Store(const char* name, DWORD type, const void* data, DWORD size) {
    HKEY key;
    // Creates the key or opens the one that exists, so tests can store several values in turn.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  static void StoreText(const char* name, const std::string& text) {
    // The size of a REG_SZ value includes the terminating null, hence the one byte more.
    Store(name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
  }

  testing_support::ScopedUserHome home_;
};

TEST_F(RegistryRoutinesTest, MissingKeyYieldsDefaultsAndCreatesNothing) {
  EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER, kKey, "GenericName", "New name"), "New name");
  EXPECT_EQ(ReadRegInteger(HKEY_CURRENT_USER, kKey, "Digits", 3), 3);
  EXPECT_TRUE(ReadRegBool(HKEY_CURRENT_USER, kKey, "UseDivider", true));
  // The parent key is asked for, so a path created halfway by a read would be noticed as well.
  EXPECT_FALSE(KeyExists("Software\\Brindlework"));
}

TEST_F(RegistryRoutinesTest, WritesStoreTextThatReadsBack) {
  WriteRegBool(HKEY_CURRENT_USER, kKey, "UseDivider", true);
  WriteRegInteger(HKEY_CURRENT_USER, kKey, "Left", -1);
  WriteRegString(HKEY_CURRENT_USER, kKey, "GenericName", "Trip");

  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  const std::pair<const char*, std::string> stored[] = {
      {"UseDivider", "1"}, {"Left", "-1"}, {"GenericName", "Trip"}};
  for (const auto& [name, text] : stored) {
    // The size goes in as the room in the buffer and comes back as the bytes stored, so it has to
    // be set anew for each value. For "-1" it comes back as 3, with the null.
    DWORD type = 0, size = 64;
    char data[64];
    ASSERT_EQ(RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ) << name;
    EXPECT_EQ(std::string(data, size), text + '\0') << name;
  }
  RegCloseKey(key);
  // A boolean is stored as the text 1 and therefore reads as an integer too. The default 7 differs
  // from both stored values, so a read that fell back would show.
  EXPECT_EQ(ReadRegInteger(HKEY_CURRENT_USER, kKey, "UseDivider", 7), 1);
  EXPECT_EQ(ReadRegInteger(HKEY_CURRENT_USER, kKey, "Left", 7), -1);
}

// A write syncs the settings database to the disk: a value that holds the text already is left as
// it is, so that such a write succeeds at once even while another program holds the registry. A
// text stored as another type is still rewritten as REG_SZ.
TEST_F(RegistryRoutinesTest, UnchangedTextIsNotWrittenAgain) {
  StoreText("GenericName", "Trip");
  StoreText("Digits", "3");
  const std::string text = "Trip";
  // Holds the very text that is written at the end, so the type is the one difference that can
  // cause the rewrite.
  Store("Dividers", REG_EXPAND_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
  sqlite3* db = nullptr;
  const std::string database =
      std::string(std::getenv("XDG_DATA_HOME")) + "/brindlework/registry.db";
  ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
  // This takes SQLite's write lock and keeps it: until the rollback no other connection can write,
  // so the two calls below can succeed only by not writing.
  ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_TRUE(WriteRegString(HKEY_CURRENT_USER, kKey, "GenericName", "Trip"));
  EXPECT_TRUE(WriteRegInteger(HKEY_CURRENT_USER, kKey, "Digits", 3));
  // The lock has to go before the write of Dividers, which does change the database.
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);

  EXPECT_TRUE(WriteRegString(HKEY_CURRENT_USER, kKey, "Dividers", "Trip"));
  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD type = 0;
  EXPECT_EQ(RegQueryValueExA(key, "Dividers", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  RegCloseKey(key);
}

TEST_F(RegistryRoutinesTest, StoredTextsConvertAsIntegersAndBooleans) {
  struct Case {
    std::string stored;
    int as_integer;  // read with the default 42
    bool as_bool;    // read with the default true
  };
  // A boolean is read as a number, true unless 0, and text that is no number gives the default,
  // which is true here. So "0" is the one row that reads as false. A leading space is accepted but
  // a trailing one is not, and 99999999999 does not fit 32 bits, so both "7 " and that number give
  // 42.
  const Case cases[] = {
      {"1", 1, true},       {"2", 2, true},     {"-5", -5, true},   {"0", 0, false},
      {"", 42, true},       {"0x1A", 26, true}, {"0X1a", 26, true}, {"$1F", 31, true},
      {"0x", 42, true},     {"abc", 42, true},  {" 7", 7, true},    {"7 ", 42, true},
      {"99999999999", 42, true},
  };
  for (const Case& c : cases) {
    StoreText("Digits", c.stored);
    EXPECT_EQ(ReadRegInteger(HKEY_CURRENT_USER, kKey, "Digits", 42), c.as_integer) << c.stored;
    EXPECT_EQ(ReadRegBool(HKEY_CURRENT_USER, kKey, "Digits", true), c.as_bool) << c.stored;
  }
}

TEST_F(RegistryRoutinesTest, LeadingBackslashAddressesTheSameKey) {
  WriteRegString(HKEY_CURRENT_USER, "\\Software\\Brindlework\\Quillon", "GenericName", "A");
  EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER, kKey, "GenericName", ""), "A");
  // Value names disregard case like key names: this replaces the "A" stored as GenericName instead
  // of adding a second value.
  WriteRegString(HKEY_CURRENT_USER, kKey, "genericname", "B");
  EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER, "\\software\\BRINDLEWORK\\quillon", "GenericName", ""),
            "B");
}

TEST_F(RegistryRoutinesTest, ValueOfAnotherTypeRaisesTheClassLibraryError) {
  const DWORD three = 3;
  Store("Digits", REG_DWORD, &three, sizeof three);
  // Text that is no number gives the default, but a value of another type is an error. It is
  // caught by hand because the message, with the value's name in it, is checked too.
  try {
    ReadRegInteger(HKEY_CURRENT_USER, kKey, "Digits", 3);
    FAIL() << "no error raised";
  } catch (const vcl::Exception& e) {
    EXPECT_EQ(e.Message, "Invalid data type for 'Digits'");
  }
  const BYTE blob[] = {1, 2};
  Store("GenericName", REG_BINARY, blob, sizeof blob);
  EXPECT_THROW(ReadRegString(HKEY_CURRENT_USER, kKey, "GenericName", ""), vcl::Exception);
}

// An expandable string is accepted as text, and neither form of variable in it is replaced by its
// value.
TEST_F(RegistryRoutinesTest, ExpandStringIsReadUnexpanded) {
  const std::string text = "$HOME/%USERNAME%";
  Store("GenericName", REG_EXPAND_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
  EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER, kKey, "GenericName", ""), text);
}

}  // namespace
