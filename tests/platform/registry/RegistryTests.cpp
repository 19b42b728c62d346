/*
 * Runs the registry calls against a database under each test's own home folder, so stored keys do
 * not carry over. RegistryTest keeps that home and the handles to close, and its wrappers turn the
 * size-then-data protocol and the index walks into strings and lists that tests compare. Several
 * tests change state shared by the process, such as layers, file types and the damage callback,
 * and put it back before they end. Contention, snapshots and sudden death are tested with a
 * separate writer program. AutostartTest adds the files that values under the Run key leave in the
 * autostart folder.
 */
#include "platform/registry/WinReg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/Autostart.h"
#include "platform/registry/DatabasePath.h"
#include "platform/registry/DesktopFileTypes.h"
#include "platform/registry/VirtualLayer.h"
#include "platform/text/Utf8.h"
#include "platform/xdg/Xdg.h"
#include "tests/support/TestSupport.h"

namespace {

using ::testing::ElementsAre;
using testing_support::ReadFile;
using testing_support::ScopedUserHome;
using testing_support::WriteFile;
namespace fs = std::filesystem;

// The length is passed so that zero bytes inside the literal count; constructing from the pointer
// alone would stop at the first one.
std::string Bytes(const char* s, std::size_t n) { return std::string(s, n); }

class RegistryTest : public ::testing::Test {
 protected:
  // The desktop's file types are left out, so that a test sees only the keys it made.
  void SetUp() override { registry::ShowDesktopFileTypes(false); }
  // TearDown runs before the members are destroyed, so the handles are closed while the test's
  // home still exists. File types are switched back on because that setting belongs to the
  // process, not the fixture.
  void TearDown() override {
    for (HKEY key : opened_) RegCloseKey(key);
    registry::ShowDesktopFileTypes(true);
  }

  // Creates (or opens) a key and closes it with the fixture.
  HKEY Create(HKEY root, const char* path, REGSAM access = KEY_ALL_ACCESS) {
    HKEY key = nullptr;
    // EXPECT and not ASSERT, because GoogleTest's fatal checks need a function that returns void.
    EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, access, nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << path;
    opened_.push_back(key);
    return key;
  }

  LONG Open(HKEY root, const char* path, REGSAM access, HKEY* key) {
    const LONG r = RegOpenKeyExA(root, path, 0, access, key);
    // Only a successful open is recorded; a failed one gives no handle for TearDown to close.
    if (r == ERROR_SUCCESS) opened_.push_back(*key);
    return r;
  }

  // Stores the bytes exactly as given and adds no terminator; string values go through SetString
  // for that.
  static LONG Set(HKEY key, const char* name, DWORD type, const std::string& data) {
    return RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size()));
  }
  static LONG SetString(HKEY key, const char* name, const std::string& text) {
    // The extra byte is the terminator that c_str() guarantees, so "x" is stored as two bytes.
    return Set(key, name, REG_SZ, std::string(text.c_str(), text.size() + 1));
  }

  // The value's bytes, or "<error N>".
  static std::string Get(HKEY key, const char* name, DWORD* type = nullptr) {
    // The first query passes no buffer and learns the size, the second reads the data. Errors come
    // back as text, so a comparison shows the code: a missing value reads as "<error 2>".
    DWORD size = 0;
    LONG r = RegQueryValueExA(key, name, nullptr, type, nullptr, &size);
    if (r != ERROR_SUCCESS) return "<error " + std::to_string(r) + ">";
    std::string data(size, '\0');
    r = RegQueryValueExA(key, name, nullptr, type, reinterpret_cast<BYTE*>(data.data()), &size);
    if (r != ERROR_SUCCESS) return "<error " + std::to_string(r) + ">";
    // The second query reports the size it really copied, which the result is cut to.
    data.resize(size);
    return data;
  }

  // Walks an enumeration from index 0 to its end, which must be ERROR_NO_MORE_ITEMS.
  template <typename Enumerate>
  static std::vector<std::string> Names(HKEY key, Enumerate enumerate) {
    std::vector<std::string> names;
    char name[256];
    for (DWORD i = 0;; ++i) {
      // Size goes in as the room in the buffer and comes out as the name's length, so it has to be
      // set again for every index.
      DWORD size = sizeof name;
      const LONG r = enumerate(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
      if (r != ERROR_SUCCESS) {
        EXPECT_EQ(r, ERROR_NO_MORE_ITEMS);
        break;
      }
      names.emplace_back(name, size);
    }
    return names;
  }
  // Keys and values can share one walk because both enumeration functions accept this argument
  // list with null for the parts not wanted.
  static std::vector<std::string> SubKeys(HKEY key) { return Names(key, RegEnumKeyExA); }
  static std::vector<std::string> ValueNames(HKEY key) { return Names(key, RegEnumValueA); }

  // Closes what it opened, so the check leaves no handle behind and can be used freely inside
  // loops.
  static bool KeyExists(HKEY root, const char* path) {
    HKEY key = nullptr;
    const LONG r = RegOpenKeyExA(root, path, 0, KEY_READ, &key);
    if (r == ERROR_SUCCESS) RegCloseKey(key);
    return r == ERROR_SUCCESS;
  }

  // Declared before the handle list, so it is destroyed after it.
  ScopedUserHome home_;
  std::vector<HKEY> opened_;
};

TEST_F(RegistryTest, TypedValuesRoundTripExactly) {
  struct Case {
    const char* name;
    DWORD type;
    std::string data;
  };
  const Case cases[] = {
      {"Text", REG_SZ, Bytes("hello\0", 6)},
      {"Path", REG_EXPAND_SZ, Bytes("%HOME%/x\0", 9)},
      {"Blob", REG_BINARY, Bytes("\x00\x01\xff\x00", 4)},
      {"Number", REG_DWORD, Bytes("\x1a\x00\x00\x00", 4)},
      {"List", REG_MULTI_SZ, Bytes("a\0bc\0\0", 6)},
      {"Nothing", REG_NONE, ""},
  };
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Brindlework\\Types");
  // All values are written before the first is read, so one that disturbed another would show.
  for (const auto& c : cases) ASSERT_EQ(Set(key, c.name, c.type, c.data), ERROR_SUCCESS);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 99 is none of the types in the table, so a call that left the type unset would fail the
    // comparison.
    DWORD type = 99;
    EXPECT_EQ(Get(key, c.name, &type), c.data);
    EXPECT_EQ(type, c.type);
  }

  // Size only, then a buffer one byte short.
  DWORD size = 0;
  // "hello" and its terminator make 6 bytes.
  ASSERT_EQ(RegQueryValueExA(key, "Text", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 6u);
  BYTE small[5];
  size = sizeof small;
  // A short buffer is an error, but the size still comes back as the 6 bytes needed, so a caller
  // can enlarge the buffer and ask again.
  EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);

  // A later write replaces the value whatever its type.
  ASSERT_EQ(Set(key, "Number", REG_SZ, Bytes("26\0", 3)), ERROR_SUCCESS);
  DWORD type = 0;
  EXPECT_EQ(Get(key, "Number", &type), Bytes("26\0", 3));
  EXPECT_EQ(type, REG_SZ);
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  // Names fold case beyond ASCII: the two spellings of the umlaut name one key, and the accented
  // value name below behaves the same way.
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\ÄBC");
  HKEY same = nullptr;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, "SOFTWARE\\äbc", KEY_ALL_ACCESS, &same), ERROR_SUCCESS);
  ASSERT_EQ(SetString(key, "Été", "1"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(same, "ÉTÉ", "2"), ERROR_SUCCESS);  // the same value
  EXPECT_EQ(Get(key, "été"), Bytes("2\0", 2));
  // The second write replaced the data but not the name, which keeps the spelling it was created
  // with.
  EXPECT_THAT(ValueNames(key), ElementsAre("Été"));

  HKEY software = nullptr;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, "software", KEY_READ, &software), ERROR_SUCCESS);
  EXPECT_THAT(SubKeys(software), ElementsAre("ÄBC"));
  DWORD disposition = 0;
  HKEY again = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "software\\äBc", 0, nullptr, 0, KEY_READ, nullptr,
                            &again, &disposition),
            ERROR_SUCCESS);
  opened_.push_back(again);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
}

TEST_F(RegistryTest, DefaultValueIsTheEmptyOrNullName) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Default");
  // A null name and an empty one address the same value, shown by writing through one and reading
  // through the other, both ways round.
  ASSERT_EQ(SetString(key, nullptr, "first"), ERROR_SUCCESS);
  EXPECT_EQ(Get(key, ""), Bytes("first\0", 6));
  ASSERT_EQ(SetString(key, "", "second"), ERROR_SUCCESS);
  EXPECT_EQ(Get(key, nullptr), Bytes("second\0", 7));
  EXPECT_THAT(ValueNames(key), ElementsAre(""));
  EXPECT_EQ(RegDeleteValueA(key, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(Get(key, ""), "<error 2>");
}

TEST_F(RegistryTest, OpenWithoutCreatingFindsNothingAndWritesNoFile) {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Missing", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(Get(HKEY_CURRENT_USER, "anything"), "<error 2>");
  EXPECT_TRUE(SubKeys(HKEY_LOCAL_MACHINE).empty());
  // Failed opens, queries and walks must not bring a database into being; only a write does.
  EXPECT_FALSE(fs::exists(registry::DatabasePath()));
}

TEST_F(RegistryTest, CreateMakesEveryMissingKeyAndLeadingBackslashIsTheSamePath) {
  DWORD disposition = 0;
  HKEY key = nullptr;
  // Empty parts of a path are dropped, so the leading, doubled and trailing backslashes leave
  // Software\A\B\C, which is also the name the handle reports.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "\\Software\\A\\\\B\\C\\", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  opened_.push_back(key);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  EXPECT_EQ(registry::KeyName(key), "HKEY_LOCAL_MACHINE\\Software\\A\\B\\C");
  for (const char* path :
       {"Software", "Software\\A", "Software\\A\\B", "\\Software\\A\\B\\C", "Software\\A\\B\\C\\"})
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, path)) << path;
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\A"));

  HKEY again = nullptr;
  // Creating a key that is already there opens it, and only the disposition tells the two cases
  // apart.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\A\\B\\C", 0, nullptr, 0, KEY_READ,
                            nullptr, &again, &disposition),
            ERROR_SUCCESS);
  opened_.push_back(again);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  // Relative to an open key.
  HKEY a = Create(HKEY_LOCAL_MACHINE, "Software\\A");
  EXPECT_TRUE(KeyExists(a, "B\\C"));
  EXPECT_TRUE(KeyExists(a, "\\B"));
}

TEST_F(RegistryTest, ClassesRootIsAViewOfLocalMachineClasses) {
  // A key written through HKEY_CLASSES_ROOT is stored below Software\Classes of the local machine
  // and can be read or deleted from either side. A handle's name keeps the root it was opened by.
  HKEY ext = Create(HKEY_CLASSES_ROOT, ".brw");
  ASSERT_EQ(SetString(ext, "", "Brindlework.Document"), ERROR_SUCCESS);
  HKEY machine = nullptr;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "Software\\Classes\\.BRW", KEY_READ, &machine), ERROR_SUCCESS);
  EXPECT_EQ(Get(machine, ""), Bytes("Brindlework.Document\0", 21));
  EXPECT_EQ(registry::KeyName(ext), "HKEY_CLASSES_ROOT\\.brw");
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Classes\\.brw"), ERROR_SUCCESS);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ".brw"));
}

// The documented limits hold on every write, counted in UTF-16 code units; reading is not limited.
TEST_F(RegistryTest, KeyAndValueNamesAndDepthHaveLimits) {
  // 255 code units is the longest key name accepted; the table tries one more as well.
  const std::string longest_key(255, 'k');
  std::string astral_key;  // 128 characters beyond 16 bits: 256 code units
  // Each character here is four bytes in UTF-8 and two code units in UTF-16. Cutting off the first
  // leaves 127, or 254 units, which fits within 255, while all 128 make 256 and do not.
  for (int i = 0; i < 128; ++i) astral_key += "\xf0\x9f\x8e\x89";
  // Builds a path of n equal parts: levels(3) is d\d\d.
  const auto levels = [](std::size_t n) {
    std::string path;
    for (std::size_t i = 0; i < n; ++i) path += (i ? "\\" : "") + std::string("d");
    return path;
  };
  struct Case {
    HKEY root;
    std::string sub_key;
    LONG expected;
  };
  // The depth limit is 512 levels counted from the real root. A path of 510 levels below
  // HKEY_CLASSES_ROOT fits because Software and Classes add two: 510 + 2 = 512.
  const Case cases[] = {
      {HKEY_CURRENT_USER, "Software\\" + longest_key, ERROR_SUCCESS},
      {HKEY_CURRENT_USER, "Software\\" + longest_key + "k", ERROR_INVALID_PARAMETER},
      {HKEY_CURRENT_USER, "Software\\" + std::string(1 << 20, 'k'), ERROR_INVALID_PARAMETER},
      {HKEY_CURRENT_USER, "Software\\" + astral_key.substr(4), ERROR_SUCCESS},
      {HKEY_CURRENT_USER, "Software\\" + astral_key, ERROR_INVALID_PARAMETER},
      {HKEY_CURRENT_USER, levels(512), ERROR_SUCCESS},
      {HKEY_CURRENT_USER, levels(513), ERROR_INVALID_PARAMETER},
      // Below HKEY_CLASSES_ROOT, Software\Classes counts.
      {HKEY_CLASSES_ROOT, levels(510), ERROR_SUCCESS},
      {HKEY_CLASSES_ROOT, levels(511), ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    // One path is over a million characters long, so the trace shows only its start and its
    // length.
    SCOPED_TRACE(c.sub_key.substr(0, 60) + " (" + std::to_string(c.sub_key.size()) + " bytes)");
    // A new home for each case, so that the check further down for an empty root sees nothing left
    // by an earlier case.
    ScopedUserHome fresh;
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(c.root, c.sub_key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              c.expected);
    // The function that explains a bad path must agree with the call that refuses it: an empty
    // explanation goes with success.
    EXPECT_EQ(registry::KeyPathProblem(c.root, c.sub_key).empty(), c.expected == ERROR_SUCCESS);
    if (key) RegCloseKey(key);
    // Opening has no length limit, so a path that could not be created is simply not found.
    EXPECT_EQ(KeyExists(c.root, c.sub_key.c_str()), c.expected == ERROR_SUCCESS);
    if (c.expected != ERROR_SUCCESS) {
      for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        EXPECT_THAT(SubKeys(root), ElementsAre()) << "a refused path creates no part of it";
    }
  }

  // A key at the deepest level takes no subkey, also relative to its own handle, and keeps its
  // full name.
  HKEY deepest = Create(HKEY_CURRENT_USER, levels(512).c_str());
  EXPECT_EQ(registry::KeyName(deepest), "HKEY_CURRENT_USER\\" + levels(512));
  HKEY below = nullptr;
  // The limit counts the handle's own depth as well as the relative path: one level below 512
  // makes 513.
  EXPECT_EQ(RegCreateKeyExA(deepest, "e", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &below, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(below, nullptr);

  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Values");
  // A value name may have 16383 characters. The one that is too long leaves nothing behind, which
  // the count of 1 below confirms.
  EXPECT_EQ(SetString(key, std::string(16383, 'v').c_str(), "x"), ERROR_SUCCESS);
  EXPECT_EQ(SetString(key, std::string(16384, 'v').c_str(), "x"), ERROR_INVALID_PARAMETER);
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                             nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, 1u);
  EXPECT_THAT(registry::ValueNameProblem(std::string(16384, 'v')),
              ::testing::HasSubstr("has 16384 characters"));
  EXPECT_THAT(registry::KeyPathProblem(HKEY_CURRENT_USER, levels(600)),
              ::testing::HasSubstr("600 levels"));
}

// A file that is not a database stays as it is: every call fails, and the program hears of it
// once for each file.
TEST_F(RegistryTest, DamagedDatabaseIsReportedOnceAndNeverWritten) {
  const std::string damaged(8192, '\x5a');
  // No registry call has made the folder yet, so the test creates it before placing the file.
  fs::create_directories(fs::path(registry::DatabasePath()).parent_path());
  WriteFile(registry::DatabasePath(), damaged);
  std::vector<std::string> notices;
  registry::OnDamagedDatabase([&](const std::string& path) { notices.push_back(path); });

  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), ERROR_BADDB);
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_BADDB);
  EXPECT_EQ(SetString(HKEY_CURRENT_USER, "v", "x"), ERROR_BADDB);
  // Even a transaction that does nothing fails, since it cannot begin on this file.
  EXPECT_EQ(registry::RunAtomically([] { return ERROR_SUCCESS; }), ERROR_BADDB);
  // Four calls have failed by now, but the path was reported once.
  EXPECT_THAT(notices, ElementsAre(registry::DatabasePath()));
  EXPECT_TRUE(ReadFile(registry::DatabasePath()) == damaged) << "the file was written";

  // Another user's file is another notice.
  ScopedUserHome other;
  fs::create_directories(fs::path(registry::DatabasePath()).parent_path());
  WriteFile(registry::DatabasePath(), damaged);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), ERROR_BADDB);
  EXPECT_EQ(notices.size(), 2u);
  // The callback refers to a local list, so the standard one has to be put back before the test
  // returns.
  registry::OnDamagedDatabase(registry::PrintDamagedDatabaseNotice);
}

TEST_F(RegistryTest, EnumerationFollowsFoldedBytesAndReportsShortBuffers) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Order");
  for (const char* name : {"beta", "Alpha", ".ext", "*", "Gamma-long-name"}) {
    Create(key, name);
    ASSERT_EQ(SetString(key, name, "x"), ERROR_SUCCESS);
  }
  // The order is by byte after case folding: * and . come before letters, and beta comes before
  // Gamma. Comparing unfolded bytes would put the capital G first.
  EXPECT_THAT(SubKeys(key), ElementsAre("*", ".ext", "Alpha", "beta", "Gamma-long-name"));
  EXPECT_THAT(ValueNames(key), ElementsAre("*", ".ext", "Alpha", "beta", "Gamma-long-name"));

  // Room for six bytes, while the last name in order has fifteen characters.
  char name[6];
  DWORD size = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(key, 4, name, &size, nullptr, nullptr, nullptr, nullptr),
            ERROR_MORE_DATA);
  // The key walk reports the full length without the terminator, so a caller needs a buffer of one
  // byte more than this.
  EXPECT_EQ(size, 15u);
  size = sizeof name;
  EXPECT_EQ(RegEnumValueA(key, 4, name, &size, nullptr, nullptr, nullptr, nullptr),
            ERROR_MORE_DATA);
  size = sizeof name;
  // Index 5 is past the five keys; the end is reported as such even though the buffer is small.
  EXPECT_EQ(RegEnumKeyExA(key, 5, name, &size, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);

  DWORD sub_keys = 0, max_sub_key = 0, values = 0, max_value_name = 0, max_value = 0;
  ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &sub_keys, &max_sub_key, nullptr,
                             &values, &max_value_name, &max_value, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(sub_keys, 5u);
  EXPECT_EQ(max_sub_key, 15u);
  EXPECT_EQ(values, 5u);
  EXPECT_EQ(max_value_name, 15u);
  // Lengths of names leave out the terminator, but the length of data counts each stored byte: "x"
  // and its zero make 2.
  EXPECT_EQ(max_value, 2u);
}

TEST_F(RegistryTest, IndexZeroTakesAFreshSnapshot) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Snapshot");
  Create(key, "b");
  char name[16];
  DWORD size = sizeof name;
  ASSERT_EQ(RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  // The new key sorts before b. If index 1 were looked up in the current keys, it would return b a
  // second time; the list taken at index 0 has one entry, so the walk ends.
  Create(key, "a");
  size = sizeof name;  // the walk already begun keeps its list
  EXPECT_EQ(RegEnumKeyExA(key, 1, name, &size, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
  EXPECT_THAT(SubKeys(key), ElementsAre("a", "b"));
}

// One handle shared by threads: one keeps restarting walks at index 0 while another walks on.
// Every name either sees must be a real one, whatever snapshot it was read from.
TEST_F(RegistryTest, ThreadsEnumeratingOneHandleSeeOnlyRealNames) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Shared");
  std::set<std::string> names;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "entry-with-a-long-enough-name-" + std::to_string(i);
    Create(key, name.c_str());
    ASSERT_EQ(SetString(key, name.c_str(), "x"), ERROR_SUCCESS);
    names.insert(name);
  }
  std::atomic<bool> done{false};
  // True only if the call succeeds and gives a name that was really created, so an end of list or
  // a mangled name counts as a failure.
  const auto enumerate = [&](DWORD index, bool values) {
    char name[128];
    DWORD size = sizeof name;
    const LONG r = values
                       ? RegEnumValueA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr)
                       : RegEnumKeyExA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr);
    return r == ERROR_SUCCESS && names.count(std::string(name, size)) == 1;
  };
  // Plain bools are enough: each is used by one thread while the threads run and read here only
  // after both are joined. The flag that both threads share, done, is atomic.
  bool restarter_ok = true, walker_ok = true;
  std::thread restarter([&] {
    // Odd rounds list values and even rounds list keys, so the snapshots of both are replaced
    // while the walker reads.
    for (int round = 0; round < 4000 && restarter_ok; ++round)
      restarter_ok = enumerate(0, round % 2);
    done = true;
  });
  std::thread walker([&] {
    for (int round = 0; !done && walker_ok; ++round) {
      // Starts at 1, because index 0 would take a new snapshot and turn this thread into a second
      // restarter.
      for (DWORD i = 1; i < names.size() && walker_ok; ++i) walker_ok = enumerate(i, round % 2);
    }
  });
  restarter.join();
  walker.join();
  EXPECT_TRUE(restarter_ok);
  EXPECT_TRUE(walker_ok);
}

// A handle closed while another thread is inside a call on it: that call finishes on what it
// had, and the next one is refused; nothing reads freed memory (run under the sanitizers).
TEST_F(RegistryTest, HandleClosedWhileAnotherThreadWalksIt) {
  HKEY parent = Create(HKEY_CURRENT_USER, "Software\\Closing");
  for (const char* name : {"a", "b", "c", "d"}) Create(parent, name);
  for (int round = 0; round < 50; ++round) {
    HKEY key = nullptr;
    // Opened directly and not through Open, because the test closes the handle itself and TearDown
    // must not close it again.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Closing", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    // Counts finished calls. The main thread waits for twenty before closing, so the handle goes
    // while a walk is in full swing and not before it began.
    std::atomic<int> calls{0};
    std::atomic<bool> walker_ok{true};
    std::thread walker([&] {
      char name[16];
      // The index wraps after the four keys, so the walk never meets the end of the list and
      // leaves the loop only when the handle is refused or an answer is wrong.
      for (DWORD i = 0;; i = (i + 1) % 4, ++calls) {
        DWORD size = sizeof name;
        const LONG r = RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_INVALID_HANDLE) break;
        // The keys are a to d in order, so index i must give the single letter 'a' + i.
        if (r != ERROR_SUCCESS || size != 1 || name[0] != static_cast<char>('a' + i)) {
          walker_ok = false;
          break;
        }
      }
    });
    while (calls < 20 && walker_ok) std::this_thread::yield();
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    walker.join();
    ASSERT_TRUE(walker_ok) << "round " << round;
  }
}

// Write times are FILETIMEs: 100-nanosecond intervals since 1601, taken when the key changed.
TEST_F(RegistryTest, LastWriteTimeIsWhenTheKeyChanged) {
  const auto now_ticks = [] {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    // One millisecond is 10000 intervals of 100 nanoseconds; the constant moves the start from
    // 1970 back to 1601.
    return static_cast<std::uint64_t>(ms) * 10000u + 116444736000000000ull;
  };
  const auto ticks = [](const FILETIME& t) {
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return static_cast<std::uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime;
  };
  // The clock is cut to milliseconds here too, so a write in the same millisecond is not earlier
  // than this bound.
  const std::uint64_t before = now_ticks();
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Times\\Child");
  ASSERT_EQ(SetString(key, "v", "x"), ERROR_SUCCESS);
  const std::uint64_t after = now_ticks() + 10000;  // the store keeps milliseconds

  FILETIME info{}, listed{};
  ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, &info),
            ERROR_SUCCESS);
  HKEY parent = Create(HKEY_CURRENT_USER, "Software\\Times");
  char name[16];
  DWORD size = sizeof name;
  ASSERT_EQ(RegEnumKeyExA(parent, 0, name, &size, nullptr, nullptr, nullptr, &listed),
            ERROR_SUCCESS);
  // A key's own information and its parent's listing are two ways to the same time, and both must
  // lie within the bounds.
  for (const FILETIME& t : {info, listed}) {
    EXPECT_GE(ticks(t), before);
    EXPECT_LE(ticks(t), after);
  }
}

TEST_F(RegistryTest, DeletingKeysAndTrees) {
  HKEY parent = Create(HKEY_CURRENT_USER, "Software\\Tree");
  HKEY leaf = Create(parent, "Child\\Leaf");
  ASSERT_EQ(SetString(leaf, "v", "x"), ERROR_SUCCESS);

  // Deleting a single key is refused while it has subkeys; RegDeleteTreeA further down is the call
  // that takes them along.
  EXPECT_EQ(RegDeleteKeyA(parent, "Child"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyA(parent, "Nope"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyA(parent, "Child\\Leaf"), ERROR_SUCCESS);
  // 1018 is ERROR_KEY_DELETED: the handle outlives its key. Reading and writing through it fail,
  // but it still has to be closed, and closing it works.
  EXPECT_EQ(Get(leaf, "v"), "<error 1018>");
  EXPECT_EQ(SetString(leaf, "v", "again"), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(leaf), ERROR_SUCCESS);
  // Closed by hand above, so it leaves the list; otherwise TearDown would close it a second time.
  opened_.erase(std::find(opened_.begin(), opened_.end(), leaf));

  Create(parent, "Child\\Deep\\Deeper");
  ASSERT_EQ(SetString(parent, "kept", "1"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeA(parent, "Child"), ERROR_SUCCESS);
  EXPECT_FALSE(KeyExists(parent, "Child"));
  EXPECT_EQ(Get(parent, "kept"), Bytes("1\0", 2));

  // With no sub key everything below the key goes, its values too; the key stays.
  Create(parent, "Other");
  EXPECT_EQ(RegDeleteTreeA(parent, nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software\\Tree"));
  EXPECT_TRUE(SubKeys(parent).empty());
  EXPECT_TRUE(ValueNames(parent).empty());
}

TEST_F(RegistryTest, HandlesKeepTheirAccessRight) {
  Create(HKEY_CURRENT_USER, "Software\\Rights");
  HKEY reader = nullptr;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\Rights", KEY_READ, &reader), ERROR_SUCCESS);
  // The rights asked for at opening bind the handle, although the database itself can be written.
  // Creating a subkey through it is refused as well.
  EXPECT_EQ(SetString(reader, "v", "x"), ERROR_ACCESS_DENIED);
  HKEY created = nullptr;
  EXPECT_EQ(RegCreateKeyExA(reader, "Sub", 0, nullptr, 0, KEY_READ, nullptr, &created, nullptr),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCloseKey(reader), ERROR_SUCCESS);
  // The reader is the last handle recorded, because the refused creation was not made through Open
  // or Create, so removing the last entry removes the right one.
  opened_.pop_back();
  EXPECT_EQ(RegCloseKey(reader), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, ReadOnlyDatabaseGrantsReadingOnly) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Frozen");
  ASSERT_EQ(SetString(key, "v", "kept"), ERROR_SUCCESS);
  // Leaves the file readable by its owner but not writable, after a key and a value have been
  // stored in it.
  ASSERT_EQ(chmod(registry::DatabasePath().c_str(), 0400), 0);

  HKEY denied = nullptr;
  // Asking for write access fails at opening and not only at the first write, so a caller learns
  // early that it must settle for KEY_READ.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Frozen", 0, KEY_ALL_ACCESS, &denied),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Frozen", 0, KEY_WRITE, &denied),
            ERROR_ACCESS_DENIED);
  HKEY reader = nullptr;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\Frozen", KEY_READ, &reader), ERROR_SUCCESS);
  EXPECT_EQ(Get(reader, "v"), Bytes("kept\0", 5));
  // Handles opened earlier, and the roots, cannot write either.
  EXPECT_EQ(SetString(key, "v", "changed"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(SetString(HKEY_CURRENT_USER, "v", "x"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\New", 0, nullptr, 0, KEY_READ, nullptr,
                            &denied, nullptr),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Frozen"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Get(reader, "v"), Bytes("kept\0", 5));

  ASSERT_EQ(chmod(registry::DatabasePath().c_str(), 0600), 0);
  // The handle from the start of the test works again without being reopened, so whether the file
  // can be written is decided at each call and not remembered in the handle.
  EXPECT_EQ(SetString(key, "v", "changed"), ERROR_SUCCESS);
}

TEST_F(RegistryTest, DatabaseIsPrivateToTheUser) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Private");
  ASSERT_EQ(SetString(key, "v", "secret"), ERROR_SUCCESS);
  const fs::path db = registry::DatabasePath();
  EXPECT_EQ(db, home_.dir().path() / ".local/share/brindlework/registry.db");
  const auto mode = [](const fs::path& p) {
    struct stat st {};
    stat(p.c_str(), &st);
    // Keeps the permission bits and drops those for the file's type.
    return st.st_mode & 0777;
  };
  EXPECT_EQ(mode(db.parent_path()), 0700u);
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const fs::path file = db.string() + suffix;
    // The two companion files need not exist and are skipped if absent. The empty suffix is the
    // database itself, which is not skipped, so its absence would fail the check.
    if (*suffix && !fs::exists(file)) continue;
    EXPECT_EQ(mode(file), 0600u) << file;
  }
}

// The database sits where every program of the suite looks for the user's data, whatever state
// HOME and XDG_DATA_HOME are in; never below a relative folder, which depends on the working one.
TEST_F(RegistryTest, DatabaseFollowsTheSharedDataFolder) {
  // Copied before the loop changes HOME. The table points into this string, so it has to outlive
  // the cases.
  const std::string home = home_.dir().str();
  struct Case {
    const char* home;       // null: unset
    const char* data_home;  // null: unset
    std::string expected;   // empty: wherever the shared helper says
  };
  const Case cases[] = {
      {home.c_str(), "/srv/data", "/srv/data/brindlework/registry.db"},
      {home.c_str(), "relative/data", home + "/.local/share/brindlework/registry.db"},
      {home.c_str(), "", home + "/.local/share/brindlework/registry.db"},
      {home.c_str(), nullptr, home + "/.local/share/brindlework/registry.db"},
      {"relative/home", nullptr, ""},
      {"", nullptr, ""},
  };
  // Null removes the variable and an empty string sets it to nothing; both states are tried
  // because a program can meet either.
  const auto set = [](const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("HOME=") + (c.home ? c.home : "(unset)") +
                 " XDG_DATA_HOME=" + (c.data_home ? c.data_home : "(unset)"));
    set("HOME", c.home);
    set("XDG_DATA_HOME", c.data_home);
    const std::string path = registry::DatabasePath();
    // A relative or empty XDG_DATA_HOME is passed over in favour of .local/share under HOME. With
    // HOME unusable too, the path must still be absolute and agree with the shared helper.
    EXPECT_EQ(path, xdg::DataHome() + "/brindlework/registry.db");
    EXPECT_EQ(path.front(), '/');
    if (!c.expected.empty()) {
      EXPECT_EQ(path, c.expected);
    }
  }
}

TEST_F(RegistryTest, RunAtomicallyCommitsTogetherOrNotAtAll) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Atomic");
  // What the function returns decides the outcome: ERROR_SUCCESS commits, and another code undoes
  // the writes and is passed on to the caller.
  EXPECT_EQ(registry::RunAtomically([&] {
              SetString(key, "a", "1");
              return ERROR_CANCELLED;
            }),
            ERROR_CANCELLED);
  // An exception undoes the writes too and travels on unchanged. The lambda names its return type
  // because it has no return statement to deduce LONG from.
  EXPECT_THROW(registry::RunAtomically([&]() -> LONG {
                 SetString(key, "b", "1");
                 throw std::runtime_error("stop");
               }),
               std::runtime_error);
  EXPECT_TRUE(ValueNames(key).empty());

  // A nested call that fails leaves the outer one's writes.
  EXPECT_EQ(registry::RunAtomically([&] {
              SetString(key, "outer", "1");
              // The inner call undoes only its own write. Its error code is just a result to the
              // outer function, which goes on and commits "outer".
              EXPECT_EQ(registry::RunAtomically([&] {
                          SetString(key, "inner", "1");
                          return ERROR_CANCELLED;
                        }),
                        ERROR_CANCELLED);
              return ERROR_SUCCESS;
            }),
            ERROR_SUCCESS);
  EXPECT_THAT(ValueNames(key), ElementsAre("outer"));
}

// A layer with one extension and one type, like the desktop's file type database.
class FakeTypes : public registry::VirtualLayer {
 public:
  // Paths arrive split into parts and relative to the place where the layer is mounted, so the
  // empty path is that place itself and has to exist.
  bool KeyExists(const std::vector<std::string>& path) const override {
    return path.empty() ||
           (path.size() == 1 && (Is(path[0], ".fake") || Is(path[0], "text/x-fake")));
  }
  std::vector<std::string> SubKeyNames(const std::vector<std::string>& path) const override {
    // Not in sorted order: the registry merges these names with the stored ones and sorts the
    // result, which the test below checks.
    if (path.empty()) return {"text/x-fake", ".fake"};
    return {};
  }
  std::vector<Value> Values(const std::vector<std::string>& path) const override {
    // Only the two keys have values, each a single one with the empty name, which makes it the
    // key's default.
    if (path.size() != 1) return {};
    if (Is(path[0], ".fake")) return {{"", REG_SZ, Bytes("text/x-fake\0", 12)}};
    return {{"", REG_SZ, Bytes("Fake document\0", 14)}};
  }

 private:
  static bool Is(const std::string& a, const char* b) { return text::EqualsIgnoreCase(a, b); }
};

TEST_F(RegistryTest, VirtualLayerReadsAndRefusesWrites) {
  auto layer = std::make_shared<FakeTypes>();
  registry::MountLayer(HKEY_CLASSES_ROOT, "", layer);
  // Unmounts in its destructor, because a failed ASSERT returns from the test early and would
  // otherwise leave the layer in place for later tests.
  struct Unmount {
    const registry::VirtualLayer* layer;
    ~Unmount() { registry::UnmountLayer(layer); }
  } unmount{layer.get()};

  HKEY key = nullptr;
  // The layer's keys can only be read, so asking for full access is refused even though the key
  // exists.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, ".FAKE", 0, KEY_ALL_ACCESS, &key),
            ERROR_ACCESS_DENIED);
  ASSERT_EQ(Open(HKEY_CLASSES_ROOT, ".FAKE", KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(Get(key, ""), Bytes("text/x-fake\0", 12));
  EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, ".fake"), ERROR_ACCESS_DENIED);
  // The layer is mounted at HKEY_CLASSES_ROOT but shows at the place in the local machine's tree
  // which that root is a view of.
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Classes\\text/x-fake"));

  // A stored key takes precedence and shows among the layer's, in order.
  HKEY stored = Create(HKEY_CLASSES_ROOT, "text/x-fake");
  ASSERT_EQ(SetString(stored, "", "Stored description"), ERROR_SUCCESS);
  Create(HKEY_CLASSES_ROOT, ".aaa");
  EXPECT_EQ(Get(stored, ""), Bytes("Stored description\0", 19));
  EXPECT_THAT(SubKeys(HKEY_CLASSES_ROOT), ElementsAre(".aaa", ".fake", "text/x-fake"));
  // This removes the stored key only. The layer's key of the same name was merely covered and
  // shows again, with its own description.
  EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "text/x-fake"), ERROR_SUCCESS);
  HKEY layer_again = nullptr;
  ASSERT_EQ(Open(HKEY_CLASSES_ROOT, "text/x-fake", KEY_READ, &layer_again), ERROR_SUCCESS);
  EXPECT_EQ(Get(layer_again, ""), Bytes("Fake document\0", 14));
}

TEST_F(RegistryTest, DesktopFileTypesShowAsExtensionAndTypeKeys) {
  // SetUp switched the desktop's file types off; this test is about them.
  registry::ShowDesktopFileTypes(true);
  HKEY ext = nullptr, type = nullptr;
  ASSERT_EQ(Open(HKEY_CLASSES_ROOT, ".TXT", KEY_READ, &ext), ERROR_SUCCESS);
  EXPECT_EQ(Get(ext, ""), Bytes("text/plain\0", 11));
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "Software\\Classes\\text/plain", KEY_READ, &type),
            ERROR_SUCCESS);
  EXPECT_GT(Get(type, "").size(), 1u);
  // Only what follows the last dot of a name is an extension.
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ".tar.gz"));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, ".gz"));

  // A stored key takes precedence over the desktop's.
  HKEY stored = Create(HKEY_CLASSES_ROOT, ".txt");
  ASSERT_EQ(SetString(stored, "", "txtfile"), ERROR_SUCCESS);
  // The handle was opened when only the desktop's key existed, yet it now reads the stored value:
  // what a handle shows is looked up at each call.
  EXPECT_EQ(Get(ext, ""), Bytes("txtfile\0", 8));

  registry::ShowDesktopFileTypes(false);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "text/plain"));
}

// Runs the writer helper; its stdout is read through *out_fd when asked for.
pid_t StartWriter(const std::vector<std::string>& args, int* out_fd = nullptr) {
  // Returns the child's process id, or -1 if the pipe or the fork failed. A caller that asks for
  // the output owns the descriptor it gets and has to close it.
  int pipe_fds[2] = {-1, -1};
  if (out_fd && pipe(pipe_fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    if (out_fd) dup2(pipe_fds[1], 1);
    // execv takes pointers to non-const characters but does not change them, hence the casts. The
    // list starts with the program's own path and must end with a null pointer.
    std::vector<char*> argv{const_cast<char*>(REGISTRY_WRITER)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(REGISTRY_WRITER, argv.data());
    // Reached only if execv failed. _exit skips the exit handlers and buffered output that the
    // child copied from the test program.
    _exit(127);
  }
  if (out_fd) {
    // The parent gives up its copy of the writing end, so that reading ends once the child is gone
    // and does not wait for ever.
    close(pipe_fds[1]);
    *out_fd = pipe_fds[0];
  }
  return pid;
}

// Folds both ways of ending into one number, as shells do: the exit code, or 128 plus the signal,
// so SIGKILL (9) gives 137.
int WaitExit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(RegistryTest, TwoProcessesWritingTheSameKeyLoseNothing) {
  constexpr int kCount = 1000;
  // Both writers are started before either is waited for, so that their writes can overlap.
  const pid_t first = StartWriter({"values", "first", std::to_string(kCount)});
  const pid_t second = StartWriter({"values", "second", std::to_string(kCount)});
  EXPECT_EQ(WaitExit(first), 0);
  EXPECT_EQ(WaitExit(second), 0);
  HKEY key = nullptr;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\Brindlework\\Contention", KEY_READ, &key),
            ERROR_SUCCESS);
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                             nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  // The two use different value names, so every write adds a value: 2000 in all, and fewer would
  // mean a lost one.
  EXPECT_EQ(values, 2u * kCount);
  // Each value holds its own number as a little-endian DWORD: 999 is 0x3E7, stored as e7 03 00 00.
  EXPECT_EQ(Get(key, "second999"), Bytes("\xe7\x03\x00\x00", 4));
}

// A snapshot reads one state of the store: another process's writes show from the next snapshot
// on, and a write of this thread ends it, so that the reads after the write see everything.
TEST_F(RegistryTest, ReadSnapshotHoldsOneStateUntilItEndsOrThisThreadWrites) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Brindlework\\Contention");
  const auto values = [&] {
    DWORD count = 0;
    EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    return count;
  };
  {
    const registry::ReadSnapshot snapshot;
    EXPECT_EQ(values(), 0u);
    // The other process has finished and committed its three values before the next read, so that
    // still seeing 0 is due to the snapshot and not to timing.
    EXPECT_EQ(WaitExit(StartWriter({"values", "other", "3"})), 0);
    EXPECT_EQ(values(), 0u);
    EXPECT_EQ(Get(key, "other0"), "<error 2>");
    ASSERT_EQ(SetString(key, "own", "x"), ERROR_SUCCESS);
    // The thread's own write ended the snapshot although the object is still in scope: the three
    // foreign values and the one just written make 4.
    EXPECT_EQ(values(), 4u);
    EXPECT_EQ(Get(key, "other2"), Bytes("\x02\x00\x00\x00", 4));
  }
  EXPECT_EQ(WaitExit(StartWriter({"values", "more", "2"})), 0);
  // Four values from before and two new ones.
  EXPECT_EQ(values(), 6u);  // each call outside a snapshot is one of its own
}

TEST_F(RegistryTest, KilledWriterLeavesNoPartialData) {
  int out = -1;
  const pid_t pid = StartWriter({"atomic", "500"}, &out);
  char ready[6] = {};
  // Blocks until the writer reports, so the kill below strikes while its transaction is open. The
  // sixth byte of the buffer stays zero and ends the string.
  ASSERT_EQ(read(out, ready, 5), 5);  // inside the transaction, every value written
  EXPECT_STREQ(ready, "ready");
  // SIGKILL cannot be caught, so the writer has no chance to undo anything itself; the database
  // has to discard the unfinished transaction.
  kill(pid, SIGKILL);
  EXPECT_EQ(WaitExit(pid), 128 + SIGKILL);
  close(out);

  HKEY key = nullptr;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\Brindlework\\Contention", KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  EXPECT_TRUE(ValueNames(key).empty());
  EXPECT_EQ(SetString(key, "after", "1"), ERROR_SUCCESS);  // no lock left behind
}

// Uses the registry fixture unchanged and looks at the other side of a write: the files in the
// autostart folder of the test's home.
class AutostartTest : public RegistryTest {
 protected:
  std::string Entry(const std::string& file) {
    return ReadFile((home_.dir().path() / ".config/autostart" / file).string());
  }
  bool EntryExists(const std::string& file) {
    return fs::exists(home_.dir().path() / ".config/autostart" / file);
  }
  static constexpr const char* kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

  // Silence is required as well as exit code 0, because the checker can print a warning and still
  // succeed.
  void ExpectValid(const std::string& file) {
    const std::string path = (home_.dir().path() / ".config/autostart" / file).string();
    const auto checked = testing_support::RunProgram("/usr/bin/desktop-file-validate", {path});
    EXPECT_EQ(checked.exit_code, 0) << checked.out << checked.err << ReadFile(path);
    EXPECT_EQ(checked.out + checked.err, "") << ReadFile(path);
  }
};

TEST_F(AutostartTest, RunValueWritesAndRemovesADesktopEntry) {
  // The key is spelled in other cases on purpose of the check: the Run key has to be recognised
  // without regard to case, as any key is.
  HKEY run = Create(HKEY_CURRENT_USER, "SOFTWARE\\microsoft\\Windows\\currentversion\\RUN");
  ASSERT_EQ(SetString(run, "My Tray", "\"/opt/My Apps/tray\" --hidden"), ERROR_SUCCESS);
  EXPECT_EQ(Entry("My_Tray.desktop"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=My Tray\n"
            "Exec=\"/opt/My Apps/tray\" --hidden\n"
            "X-GNOME-Autostart-enabled=true\n"
            "X-Brindlework-RunValue=My Tray\n");
  EXPECT_EQ(RegDeleteValueA(run, "MY TRAY"), ERROR_SUCCESS);
  EXPECT_FALSE(EntryExists("My_Tray.desktop"));

  HKEY machine_run = Create(HKEY_LOCAL_MACHINE, kRun);
  ASSERT_EQ(SetString(machine_run, "Agent", "/usr/bin/agent"), ERROR_SUCCESS);
  EXPECT_TRUE(EntryExists("Agent.desktop"));
  // The entry goes even though the deleted key lies several levels above Run and the value was not
  // named.
  EXPECT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Microsoft"), ERROR_SUCCESS);
  EXPECT_FALSE(EntryExists("Agent.desktop"));
}

TEST_F(AutostartTest, ExecLineQuotesByTheDesktopEntryRules) {
  struct Case {
    const char* command;
    const char* exec;
  };
  // Quotes stay only where the path or argument needs them. A percent sign is doubled because Exec
  // lines use a single one for field codes.
  const Case cases[] = {
      {"/usr/bin/tool --tray", "/usr/bin/tool --tray"},
      {"\"/usr/bin/tool\" --tray", "/usr/bin/tool --tray"},
      {"\"/opt/a$b/run\"", "\"/opt/a\\\\$b/run\""},  // \$ inside quotes, then \ escaped
      {"/usr/bin/tool 100%", "/usr/bin/tool 100%%"},
      {"/usr/bin/tool \"two words\" x", "/usr/bin/tool \"two words\" x"},
  };
  HKEY run = Create(HKEY_CURRENT_USER, kRun);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // Every case writes the same value name, so each command has to replace the line that the case
    // before it left in the file.
    ASSERT_EQ(SetString(run, "Tool", c.command), ERROR_SUCCESS);
    EXPECT_THAT(Entry("Tool.desktop"),
                ::testing::HasSubstr(std::string("\nExec=") + c.exec + "\n"));
    ExpectValid("Tool.desktop");
  }
}

// The desktop's own checker accepts every entry, whatever the value's name and command hold.
TEST_F(AutostartTest, EntriesPassTheDesktopEntryChecker) {
  const char* const commands[] = {
      "\"/opt/My Apps/tray\" --hidden",
      "/usr/bin/tool a;b \"c;d\" e&f|g<h>i `j` 'k' #l ~m *n ?o (p) {q}",
      "\"/opt/caf\xc3\xa9 $HOME/run\" 100% \\x \"\\\"\"",
      "/usr/bin/tool \"tab\tand\nline\"",
  };
  const char* const names[] = {"Tray", "Caf\xc3\xa9 [1]; #2 = x", "line\nbreak", "\\\\back\\slash"};
  HKEY run = Create(HKEY_CURRENT_USER, kRun);
  for (const char* name : names) {
    // Every name is paired with every command, sixteen entries in all, since trouble could come
    // from either part.
    for (const char* command : commands) {
      SCOPED_TRACE(std::string(name) + " = " + command);
      ASSERT_EQ(SetString(run, name, command), ERROR_SUCCESS);
      // Blanks, line breaks and brackets cannot all stand in a file name as they are, so the test
      // asks for the mapped name and does not repeat the mapping.
      ExpectValid(registry::autostart::EntryFileName(name));
      // Removes the entry too, so the next pair starts without one.
      ASSERT_EQ(RegDeleteValueA(run, name), ERROR_SUCCESS);
    }
  }
}

// Values whose names map to one file name get one entry each; a user's switch in an entry
// survives the same value written again; a value that no entry can start gets none; the current
// user's value wins over the machine's of another case, with one entry between them.
TEST_F(AutostartTest, EachValueGetsItsOwnEntryAndTheUsersSwitchStays) {
  HKEY run = Create(HKEY_CURRENT_USER, kRun);
  // Both names map to A_B, so the value written first gets the plain file name and the second gets
  // one with a number.
  ASSERT_EQ(SetString(run, "A B", "/usr/bin/first"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(run, "A_B", "/usr/bin/second"), ERROR_SUCCESS);
  EXPECT_THAT(Entry("A_B.desktop"), ::testing::HasSubstr("\nExec=/usr/bin/first\n"));
  EXPECT_THAT(Entry("A_B-2.desktop"), ::testing::HasSubstr("\nExec=/usr/bin/second\n"));
  ASSERT_EQ(RegDeleteValueA(run, "A B"), ERROR_SUCCESS);
  EXPECT_FALSE(EntryExists("A_B.desktop"));
  // The remaining value keeps its numbered file although the plain name is free again.
  EXPECT_THAT(Entry("A_B-2.desktop"), ::testing::HasSubstr("\nExec=/usr/bin/second\n"));

  // The desktop's session settings turn the entry off in the entry itself.
  const fs::path file = home_.dir().path() / ".config/autostart/A_B-2.desktop";
  WriteFile(file.string(), Entry("A_B-2.desktop") + "Hidden=true\n");
  // The same command again leaves the user's Hidden line in place; a different command, as written
  // next, makes a new entry without it.
  ASSERT_EQ(SetString(run, "A_B", "/usr/bin/second"), ERROR_SUCCESS);
  EXPECT_THAT(Entry("A_B-2.desktop"), ::testing::HasSubstr("\nHidden=true\n"))
      << "switched on again";
  ASSERT_EQ(SetString(run, "A_B", "/usr/bin/third"), ERROR_SUCCESS);
  EXPECT_THAT(Entry("A_B-2.desktop"), ::testing::Not(::testing::HasSubstr("Hidden")));

  // Empty, blank, and a lone byte that is not valid UTF-8. The value itself is stored each time,
  // and only the entry is missing.
  for (const char* command : {"", "  ", "/usr/bin/caf\xe9"}) {
    SCOPED_TRACE(command);
    ASSERT_EQ(SetString(run, "A_B", command), ERROR_SUCCESS);
    EXPECT_FALSE(EntryExists("A_B-2.desktop")) << "an entry that nothing can start";
  }

  HKEY machine_run = Create(HKEY_LOCAL_MACHINE, kRun);
  ASSERT_EQ(SetString(machine_run, "tool", "/usr/bin/machine"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(run, "Tool", "/usr/bin/user"), ERROR_SUCCESS);
  // The machine's value is written last and still does not win, so the choice depends on the root
  // and not on the order of writing. The file keeps the name it got from the first value, tool.
  ASSERT_EQ(SetString(machine_run, "tool", "/usr/bin/machine2"), ERROR_SUCCESS);
  const auto entries =
      testing_support::ListFolder((home_.dir().path() / ".config/autostart").string());
  EXPECT_EQ(entries, std::vector<std::string>{"tool.desktop"});
  EXPECT_THAT(Entry("tool.desktop"), ::testing::HasSubstr("\nExec=/usr/bin/user\n"));
  ExpectValid("tool.desktop");
}

TEST_F(AutostartTest, RolledBackWriteAndForeignEntriesAreLeftAlone) {
  HKEY run = Create(HKEY_CURRENT_USER, kRun);
  // The entry follows the committed state: the value is written and then undone, so no file may be
  // left behind.
  registry::RunAtomically([&] {
    SetString(run, "Undone", "/usr/bin/undone");
    return ERROR_CANCELLED;
  });
  EXPECT_FALSE(EntryExists("Undone.desktop"));

  const std::string own = (home_.dir().path() / ".config/autostart/Mine.desktop").string();
  fs::create_directories(fs::path(own).parent_path());
  // This entry lacks the X-Brindlework-RunValue line that the registry puts into its own, and the
  // value below maps to the same file name. Neither writing nor deleting that value may touch the
  // file.
  WriteFile(own, "[Desktop Entry]\nType=Application\nExec=/usr/bin/mine\n");
  ASSERT_EQ(SetString(run, "Mine", "/usr/bin/other"), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueA(run, "Mine"), ERROR_SUCCESS);
  EXPECT_EQ(ReadFile(own), "[Desktop Entry]\nType=Application\nExec=/usr/bin/mine\n");
}

}  // namespace
