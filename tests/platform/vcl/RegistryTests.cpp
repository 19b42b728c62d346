/*
 * Runs vcl::TRegistry against the registry store of a user home that the fixture provides. Values
 * are put there through the raw Reg* calls, where a test needs an exact type and exact bytes, or
 * through TRegistry itself, and are then read back. Failures come in two forms: opening, querying
 * and deleting calls report by their result, while reads of the wrong type and refused writes
 * throw ERegistryException, whose message the tests compare.
 */
#include "platform/vcl/Registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "platform/registry/DatabasePath.h"
#include "tests/support/TestSupport.h"

namespace {

using ::testing::ElementsAre;
using vcl::ERegistryException;
using vcl::TRegistry;

// gtest builds a new fixture for each test, so home_ is set up before the test body runs and
// destroyed after it.
class TRegistryTest : public ::testing::Test {
 protected:
  // Sets a raw value under HKEY_CURRENT_USER\Software\Test.
  static void SetRaw(const char* name, DWORD type, const std::string& data) {
    HKEY key = nullptr;
    // Creates the key or opens the one already there, so repeated calls add values to the same
    // key. A failed ASSERT_EQ leaves only this function, not the calling test.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Test", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size stored is that of data, so the caller decides about the terminating null: "abc\0"
    // given as 4 bytes includes it, and "" stores no byte at all.
    ASSERT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  // The message of the ERegistryException that action raises, or "" when none.
  static std::string RaisedMessage(const std::function<void()>& action) {
    // An action that succeeds gives "", so a matching message also proves that the exception was
    // thrown. Exceptions of other types pass through to gtest.
    try {
      action();
    } catch (const ERegistryException& e) {
      return e.Message;
    }
    return "";
  }

  testing_support::ScopedUserHome home_;
};

TEST_F(TRegistryTest, ReadingAValueOfAnotherTypeRaisesInvalidDataType) {
  // The number is laid out with its low byte first, so 05 00 00 00 reads as 5. The explicit
  // lengths here keep the nulls, at which a plain literal would be cut.
  SetRaw("Digits", REG_DWORD, std::string("\x05\x00\x00\x00", 4));
  SetRaw("Name", REG_SZ, std::string("abc\0", 4));
  SetRaw("List", REG_MULTI_SZ, std::string("a\0b\0\0", 5));
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Test", false));

  struct Case {
    std::function<void()> read;
    const char* message;
  };
  const Case cases[] = {
      {[&] { reg.ReadString("Digits"); }, "Invalid data type for 'Digits'"},
      {[&] { reg.ReadString("List"); }, "Invalid data type for 'List'"},
      {[&] { reg.ReadInteger("Name"); }, "Invalid data type for 'Name'"},
      {[&] { reg.ReadBool("Name"); }, "Invalid data type for 'Name'"},
      {[&] { reg.ReadInteger("Missing"); }, "Failed to get data for 'Missing'"},
      {[&] {
         // Sixteen bytes would hold "abc" and its null, so the refusal is about the type and not
         // the size.
         char buffer[16];
         reg.ReadBinaryData("Name", buffer, sizeof buffer);
       },
       "Invalid data type for 'Name'"},
  };
  for (const auto& c : cases) EXPECT_EQ(RaisedMessage(c.read), c.message);
  EXPECT_EQ(reg.ReadInteger("Digits"), 5);
}

TEST_F(TRegistryTest, ReadStringIsEmptyForMissingOrEmptyAndStopsAtTheFirstNull) {
  SetRaw("Empty", REG_SZ, "");
  SetRaw("EmptyNumber", REG_DWORD, "");
  SetRaw("Two", REG_SZ, std::string("first\0second\0", 13));
  SetRaw("Path", REG_EXPAND_SZ, std::string("%HOME%/x\0", 9));
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Test", false));
  EXPECT_EQ(reg.ReadString("Missing"), "");
  EXPECT_EQ(reg.ReadString("Empty"), "");
  // A REG_DWORD without data gives "", whereas the one holding four bytes in the test above raises
  // an exception.
  EXPECT_EQ(reg.ReadString("EmptyNumber"), "");
  EXPECT_EQ(reg.ReadString("Two"), "first");
  // The text comes back as stored, with %HOME% not expanded.
  EXPECT_EQ(reg.ReadString("Path"), "%HOME%/x");
}

TEST_F(TRegistryTest, WritesRoundTripWithTheirTypes) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Test", true));
  reg.WriteString("S", "text");
  reg.WriteExpandString("E", "%PATH%");
  reg.WriteInteger("I", -5);
  reg.WriteBool("B", true);
  const unsigned char bytes[] = {0, 1, 255};
  reg.WriteBinaryData("Bin", bytes, sizeof bytes);

  EXPECT_EQ(reg.ReadString("S"), "text");
  EXPECT_EQ(reg.GetDataSize("S"), 5);  // with its null
  EXPECT_EQ(reg.ReadString("E"), "%PATH%");
  EXPECT_EQ(reg.ReadInteger("I"), -5);
  EXPECT_TRUE(reg.ReadBool("B"));
  // A boolean is stored as an integer, true as 1.
  EXPECT_EQ(reg.ReadInteger("B"), 1);
  unsigned char read[8] = {};
  // The result is the number of bytes copied, 3, and not the size of the buffer. A missing value
  // gives 0, but a buffer too small for the data raises the same message as a wrong type.
  EXPECT_EQ(reg.ReadBinaryData("Bin", read, sizeof read), 3);
  EXPECT_EQ(read[2], 255);
  EXPECT_EQ(reg.ReadBinaryData("Missing", read, sizeof read), 0);
  EXPECT_EQ(RaisedMessage([&] { reg.ReadBinaryData("Bin", read, 2); }),
            "Invalid data type for 'Bin'");

  const std::pair<const char*, vcl::TRegDataType> types[] = {{"S", vcl::rdString},
                                                             {"E", vcl::rdExpandString},
                                                             {"I", vcl::rdInteger},
                                                             {"Bin", vcl::rdBinary},
                                                             {"Missing", vcl::rdUnknown}};
  for (const auto& [name, type] : types) EXPECT_EQ(reg.GetDataType(name), type) << name;
  EXPECT_EQ(reg.GetDataSize("Missing"), -1);

  std::vector<std::string> names;
  reg.GetValueNames(names);
  EXPECT_THAT(names, ElementsAre("B", "Bin", "E", "I", "S"));
  // Value names match without regard to case: "s" removes "S", and the second deletion finds
  // nothing.
  EXPECT_TRUE(reg.DeleteValue("s"));
  EXPECT_FALSE(reg.ValueExists("S"));
  EXPECT_FALSE(reg.DeleteValue("S"));
}

TEST_F(TRegistryTest, RefusedWriteRaisesFailedToSetData) {
  {
    // The key is created through a separate object, so that reg itself holds nothing but read
    // access.
    TRegistry writer;
    ASSERT_TRUE(writer.OpenKey("Software\\Test", true));
  }
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Test"));
  EXPECT_EQ(reg.Access(), static_cast<REGSAM>(KEY_READ));
  EXPECT_EQ(RaisedMessage([&] { reg.WriteString("X", "v"); }), "Failed to set data for 'X'");
  EXPECT_EQ(RaisedMessage([&] { reg.WriteInteger("N", 1); }), "Failed to set data for 'N'");

  TRegistry none;  // no key open
  EXPECT_EQ(RaisedMessage([&] { none.WriteBool("B", true); }), "Failed to set data for 'B'");
}

// A store that takes no writes is still read through OpenKey (its key opened for reading), and
// every write to it is refused.
TEST_F(TRegistryTest, ReadOnlyStoreRefusesCreation) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Test", true));
    reg.WriteInteger("N", 7);
  }
  // Mode 0400 lets the owner read the store but not write it, so the key and N have to be stored
  // before this.
  ASSERT_EQ(chmod(registry::DatabasePath().c_str(), 0400), 0);
  TRegistry reg;
  // For a key that exists, can_create makes no difference. Reading 7 in the second round also
  // shows that the refused write of the first left the value alone.
  for (const bool can_create : {false, true}) {
    ASSERT_TRUE(reg.OpenKey("\\Software\\Test", can_create)) << can_create;
    EXPECT_EQ(reg.ReadInteger("N"), 7);
    EXPECT_EQ(RaisedMessage([&] { reg.WriteInteger("N", 8); }), "Failed to set data for 'N'");
  }
  EXPECT_FALSE(reg.OpenKey("\\Software\\Missing", true));
  EXPECT_TRUE(reg.OpenKeyReadOnly("\\Software\\Test"));
  EXPECT_EQ(RaisedMessage([&] { reg.CreateKey("\\Software\\New"); }),
            "Failed to create key \\Software\\New");
}

TEST_F(TRegistryTest, OpenKeyFollowsRelativeAndAbsolutePaths) {
  TRegistry reg;
  EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
  EXPECT_EQ(reg.Access(), static_cast<REGSAM>(KEY_ALL_ACCESS));
  EXPECT_FALSE(reg.OpenKey("Software\\App", false));
  EXPECT_EQ(reg.CurrentKey(), nullptr);

  ASSERT_TRUE(reg.OpenKey("Software\\App", true));
  EXPECT_EQ(reg.CurrentPath(), "Software\\App");
  ASSERT_TRUE(reg.OpenKey("Settings", true));  // below the open key
  EXPECT_EQ(reg.CurrentPath(), "Software\\App\\Settings");
  EXPECT_EQ(registry::KeyName(reg.CurrentKey()), "HKEY_CURRENT_USER\\Software\\App\\Settings");
  EXPECT_FALSE(reg.OpenKey("Nope", false));  // a failure keeps the open key
  EXPECT_EQ(reg.CurrentPath(), "Software\\App\\Settings");
  // The leading backslash restarts from the root key; CurrentPath then shows the path without it.
  ASSERT_TRUE(reg.OpenKey("\\Software", false));
  EXPECT_EQ(reg.CurrentPath(), "Software");
  EXPECT_TRUE(reg.KeyExists("App\\Settings"));
  EXPECT_TRUE(reg.KeyExists("\\Software\\App"));
  // Relative names are looked up directly below the open key, so Settings, a child of App, is not
  // found from Software.
  EXPECT_FALSE(reg.KeyExists("Settings"));

  std::vector<std::string> names;
  reg.GetKeyNames(names);
  EXPECT_THAT(names, ElementsAre("App"));
  EXPECT_TRUE(reg.HasSubKeys());

  // Changing the root drops the open key and its path, so the lookup below starts from
  // HKEY_LOCAL_MACHINE.
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_EQ(reg.CurrentKey(), nullptr);
  EXPECT_EQ(reg.CurrentPath(), "");
  EXPECT_FALSE(reg.KeyExists("Software\\App"));
}

TEST_F(TRegistryTest, DeleteKeyTakesEverythingBelow) {
  TRegistry reg;
  // One call creates every missing level of the path.
  ASSERT_TRUE(reg.OpenKey("Software\\App\\A\\B", true));
  reg.WriteString("v", "x");
  // Moves up to the parent, since DeleteKey is given a name relative to the open key.
  ASSERT_TRUE(reg.OpenKey("\\Software", false));
  EXPECT_TRUE(reg.DeleteKey("App"));
  EXPECT_FALSE(reg.KeyExists("App"));
  EXPECT_FALSE(reg.HasSubKeys());
  EXPECT_FALSE(reg.DeleteKey("App"));
}

}  // namespace
