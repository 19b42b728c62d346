// The Run key's autostart entries as the desktop reads them: GLib loads each entry and says whether
// a session starts it, and gio launch starts what the value names, with its arguments.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry/WinReg.h"
#include "tests/support/TestSupport.h"

namespace {

using testing::ElementsAre;
using testing_support::ProcessResult;
using testing_support::RunProgram;
namespace fs = std::filesystem;

constexpr const char* kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

class AutostartPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Programs that say how they were started, in a folder whose name has a blank.
    fs::create_directory(tools_.path() / "My Apps");
    for (const char* name : {"tray", "first", "second", "user", "machine"}) {
      const std::string path = Program(name);
      testing_support::WriteFile(path,
                                 "#!/bin/sh\necho \"${0##*/}\"\nfor a; do echo \"[$a]\"; done\n");
      fs::permissions(path, fs::perms::owner_all);
    }
  }
  void TearDown() override {
    for (HKEY key : opened_) RegCloseKey(key);
  }

  std::string Program(const std::string& name) const { return tools_ / ("My Apps/" + name); }

  void Set(HKEY root, const std::string& name, const std::string& command) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, kRun, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    opened_.push_back(key);
    ASSERT_EQ(
        RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                       static_cast<DWORD>(command.size() + 1)),
        ERROR_SUCCESS)
        << name;
  }
  void Delete(HKEY root, const std::string& name) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(root, kRun, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    opened_.push_back(key);
    ASSERT_EQ(RegDeleteValueA(key, name.c_str()), ERROR_SUCCESS);
  }

  std::vector<std::string> Entries() const {
    const fs::path folder = home_.dir().path() / ".config/autostart";
    std::vector<std::string> files;
    for (const std::string& name : testing_support::ListFolder(folder.string()))
      files.push_back((folder / name).string());
    return files;
  }

  // GLib's reading of an entry: "refused", or "starts" or "off", a tab and its command line.
  static std::string GLibView(const std::string& entry) {
    const ProcessResult viewed = RunProgram("/usr/bin/python3", {GLIB_AUTOSTART, "view", entry});
    EXPECT_EQ(viewed.exit_code, 0) << viewed.err;
    return viewed.out.substr(0, viewed.out.find('\n'));
  }
  static std::string GLibState(const std::string& entry) {
    const std::string view = GLibView(entry);
    return view.substr(0, view.find('\t'));
  }
  static void TurnOff(const std::string& entry, const std::string& key) {
    const ProcessResult done =
        RunProgram("/usr/bin/python3", {GLIB_AUTOSTART, "turn-off", entry, key});
    ASSERT_EQ(done.exit_code, 0) << done.err;
  }
  // What gio launch starts: the program's name, then its arguments one a line in brackets. The
  // program writes to gio's own output, which is read to its end, so it has run when this returns.
  static std::string Launch(const std::string& entry) {
    const ProcessResult launched = RunProgram("/usr/bin/gio", {"launch", entry});
    EXPECT_EQ(launched.exit_code, 0) << launched.err << testing_support::ReadFile(entry);
    return launched.out;
  }
  // What the session would start from the folder: each entry GLib starts, launched.
  std::vector<std::string> Started() const {
    std::vector<std::string> started;
    for (const std::string& entry : Entries()) {
      const std::string state = GLibState(entry);
      EXPECT_NE(state, "refused") << testing_support::ReadFile(entry);
      if (state == "starts") started.push_back(Launch(entry));
    }
    std::sort(started.begin(), started.end());
    return started;
  }

  testing_support::ScopedUserHome home_;
  testing_support::TempDir tools_;
  std::vector<HKEY> opened_;
};

// The gauge's start-up entry is the program's path as it is, unquoted even with a blank in it;
// other programs' values quote and pass arguments by the command line's rules.
TEST_F(AutostartPeerTest, GLibStartsWhatTheValueNames) {
  struct Case {
    HKEY root;
    const char* name;
    std::string command;
    const char* started;
  };
  const std::string tray = Program("tray");
  const Case cases[] = {
      {HKEY_LOCAL_MACHINE, "Ramtide Startup", tray, "tray\n"},
      {HKEY_CURRENT_USER, "My Tray", "\"" + tray + "\" --hidden", "tray\n[--hidden]\n"},
      {HKEY_CURRENT_USER, "Caf\xc3\xa9 [1]; #2", tray + " 100% \"two words\" a;b $HOME `x` 'k'",
       "tray\n[100%]\n[two words]\n[a;b]\n[$HOME]\n[`x`]\n['k']\n"},
      {HKEY_CURRENT_USER, "Quotes", "\"" + tray + "\" \\x \"\\\"q\\\"\" \"a\"\"b\"",
       "tray\n[\\x]\n[\"q\"]\n[a\"b]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(c.root, c.name, c.command);
    const std::vector<std::string> entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(GLibState(entries[0]), "starts") << testing_support::ReadFile(entries[0]);
    EXPECT_EQ(Launch(entries[0]), c.started);
    Delete(c.root, c.name);
    EXPECT_EQ(Entries(), std::vector<std::string>{});
  }
}

// A desktop's session settings stop an entry by writing into it, through GLib's key-file writer:
// Xfce with Hidden=true, GNOME with X-GNOME-Autostart-enabled=false. The gauge's Setup writes its
// value again at every OK; the entry stays off.
TEST_F(AutostartPeerTest, TheUsersOffSwitchSurvivesTheValueWrittenAgain) {
  const std::string command = "\"" + Program("tray") + "\" --hidden 100% a;b \\x";
  for (const char* key : {"Hidden", "X-GNOME-Autostart-enabled"}) {
    SCOPED_TRACE(key);
    Set(HKEY_LOCAL_MACHINE, "Ramtide Startup", command);
    ASSERT_EQ(Entries().size(), 1u);
    const std::string entry = Entries()[0];
    TurnOff(entry, key);
    ASSERT_EQ(GLibState(entry), "off");
    Set(HKEY_LOCAL_MACHINE, "Ramtide Startup", command);
    EXPECT_EQ(GLibState(entry), "off") << testing_support::ReadFile(entry);
    EXPECT_EQ(Entries(), std::vector<std::string>{entry});
    Delete(HKEY_LOCAL_MACHINE, "Ramtide Startup");
  }
}

// Each value starts its own program, also when two names make the same file name, and the
// current user's value wins over the machine's of another case. A value that no entry can hold
// (no command, bytes that are not text) leaves no entry that GLib refuses.
TEST_F(AutostartPeerTest, EachValueStartsItsOwnProgram) {
  Set(HKEY_CURRENT_USER, "A B", Program("first"));
  Set(HKEY_CURRENT_USER, "A_B", Program("second"));
  Set(HKEY_LOCAL_MACHINE, "tool", Program("machine"));
  Set(HKEY_CURRENT_USER, "Tool", Program("user"));
  EXPECT_THAT(Started(), ElementsAre("first\n", "second\n", "user\n"));
  Delete(HKEY_CURRENT_USER, "A B");
  EXPECT_THAT(Started(), ElementsAre("second\n", "user\n"));

  for (const char* command : {"", "  ", "\"\"", "/usr/bin/caf\xe9"})
    Set(HKEY_CURRENT_USER, "A B", command);
  Set(HKEY_CURRENT_USER, "caf\xe9", Program("first"));
  Set(HKEY_CURRENT_USER, "A_B", Program("tray") + " caf\xe9");
  EXPECT_THAT(Started(), ElementsAre("user\n"));
}

}  // namespace
