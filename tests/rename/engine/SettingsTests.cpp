#include "rename/engine/Settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/registry/WinReg.h"
#include "platform/vcl/SysUtils.h"
#include "tests/support/TestSupport.h"

namespace {

// Each value of the key with what its read gives, and one write; the names are spelled out here
// as the other programs (and users with reg) see them in the store.
struct Entry {
  const char* name;
  std::function<std::string()> read;  // the read, as text for comparison
  std::string fallback;
  std::function<void()> write;
  std::string stored;     // the text that the write stores
  std::string malformed;  // a stored text that reads as the default
};

std::string Text(bool b) { return b ? "true" : "false"; }

const Entry kEntries[] = {
    {"GenericName", [] { return settings::kGenericName.Read(); }, "New name",
     [] { settings::kGenericName.Write("Trip"); }, "Trip", ""},
    {"UseDivider", [] { return Text(settings::kUseDivider.Read()); }, "true",
     [] { settings::kUseDivider.Write(false); }, "0", ""},
    {"UseOther", [] { return Text(settings::kUseOther.Read()); }, "false",
     [] { settings::kUseOther.Write(true); }, "1", "yes"},
    {"Dividers", [] { return settings::kDividers.Read(); }, "",
     [] { settings::kDividers.Write("_-"); }, "_-", ""},
    {"Digits", [] { return std::to_string(settings::kDigits.Read()); }, "3",
     [] { settings::kDigits.Write(4); }, "4", "three"},
    {"AlwaysOnTop", [] { return Text(settings::kAlwaysOnTop.Read()); }, "true",
     [] { settings::kAlwaysOnTop.Write(false); }, "0", "on"},
    {"Left", [] { return std::to_string(settings::kLeft.Read()); }, "-1",
     [] { settings::kLeft.Write(-20); }, "-20", "12px"},
    {"Top", [] { return std::to_string(settings::kTop.Read()); }, "-1",
     [] { settings::kTop.Write(700); }, "700", "0x"},
};

class SettingsTest : public ::testing::Test {
 protected:
  static HKEY OpenKey() {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    return key;
  }
  static void Store(const char* name, DWORD type, const std::string& data) {
    HKEY key = OpenKey();
    ASSERT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  static void StoreText(const char* name, const std::string& text) {
    Store(name, REG_SZ, text + '\0');
  }
  // The value as stored: its type and its data without the terminating null.
  static std::pair<DWORD, std::string> Stored(const char* name) {
    HKEY key = OpenKey();
    DWORD type = 0, size = 256;
    char data[256];
    const LONG result =
        RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return {REG_NONE, "<missing>"};
    return {type, std::string(data, size > 0 ? size - 1 : 0)};
  }

  testing_support::ScopedUserHome home_;
};

TEST_F(SettingsTest, UnsetValuesReadTheirDefaultsWithoutCreatingTheKey) {
  for (const Entry& e : kEntries) EXPECT_EQ(e.read(), e.fallback) << e.name;
  HKEY key;
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Brindlework", 0, KEY_READ, &key),
            ERROR_SUCCESS);
}

TEST_F(SettingsTest, WritesStoreTextUnderTheValueNameAndReadBack) {
  for (const Entry& e : kEntries) {
    e.write();
    EXPECT_EQ(Stored(e.name), std::make_pair(DWORD{REG_SZ}, e.stored)) << e.name;
    EXPECT_NE(e.read(), e.fallback) << e.name;
  }
  // Each write touched its own value only.
  for (const Entry& e : kEntries) EXPECT_EQ(Stored(e.name).second, e.stored) << e.name;
}

TEST_F(SettingsTest, EmptyOrMalformedStoredTextReadsAsTheDefault) {
  for (const Entry& e : kEntries) {
    StoreText(e.name, e.malformed);
    EXPECT_EQ(e.read(), e.fallback) << e.name << " stored as \"" << e.malformed << '"';
  }
  // Numbers other than 0 are true, and hexadecimal reads as a number.
  StoreText("UseDivider", "-5");
  EXPECT_TRUE(settings::kUseDivider.Read());
  StoreText("AlwaysOnTop", "0");
  EXPECT_FALSE(settings::kAlwaysOnTop.Read());
  StoreText("Digits", "0x2");
  EXPECT_EQ(settings::kDigits.Read(), 2);
}

TEST_F(SettingsTest, ValueStoredAsANumberRaisesTheClassLibraryError) {
  Store("Left", REG_DWORD, std::string("\x05\x00\x00\x00", 4));
  try {
    settings::kLeft.Read();
    FAIL() << "no error raised";
  } catch (const vcl::Exception& e) {
    EXPECT_EQ(e.Message, "Invalid data type for 'Left'");
  }
  // A write replaces it with text.
  settings::kLeft.Write(8);
  EXPECT_EQ(settings::kLeft.Read(), 8);
}

}  // namespace
