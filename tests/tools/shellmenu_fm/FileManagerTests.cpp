// The installed menu entries used as a user uses them, in real file managers on a real X server
// (label fm): select files whose names a careless quoting would break, pick "Quillon..." from the
// file manager's context menu, the rename command from the host's menu, then "Undo last Quillon
// rename", and look at the names on disk after each step. Keys stand for the user; each manager's
// keys count its menu's items from the end that does not change with the applications installed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/QtTestEnv.h"
#include "tests/support/TestSupport.h"
#include "tests/support/X11Support.h"

namespace {

using testing_support::Output;
using testing_support::WaitUntil;

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing_support::AppEnvironment<QCoreApplication>);

// Blanks, quotes, a shell variable, non-ASCII letters and a byte that is not UTF-8.
const std::vector<std::string> kNames = {"$HOME.txt", "a  b.txt", "bad\xff.txt",
                                         "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac.txt",
                                         "it's \"q\".txt"};

struct Manager {
  const char* name;
  QString program;
  QStringList args;  // before the folder
  QString window_class;
  QStringList quit;  // the program's own arguments that make a running copy quit
  // Keys after the context menu has opened on the selection.
  QStringList to_rename, to_undo;
  // Whether it takes in entries installed while it runs; one that does not is started after.
  bool sees_new_entries;
};

// The names for the log, a name that is not UTF-8 with its bytes beyond ASCII as \xNN.
std::string Shown(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) {
    out += out.empty() ? "" : " | ";
    const bool utf8 = !QString::fromUtf8(name.c_str()).contains(QChar::ReplacementCharacter);
    for (unsigned char c : name) {
      if (c < 0x80 || utf8) {
        out += static_cast<char>(c);
      } else {
        static const char kHex[] = "0123456789abcdef";
        out += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
      }
    }
  }
  return out;
}

class FileManagerTest : public ::testing::TestWithParam<Manager> {
 protected:
  static void Keys(const QStringList& keys) {
    // A pause between keys lets each menu open before the next key reaches it.
    Output("xdotool", QStringList{"key", "--delay", "150"} + keys);
  }
  static bool Visible(const QStringList& search) {
    return !Output("xdotool", QStringList{"search", "--onlyvisible"} + search).empty();
  }
  static void Settle(int ms) {
    WaitUntil([] { return false; }, ms);
  }
  // The whole screen into the folder that SUITE_SCREENSHOT_DIR names, when it is set.
  void Screenshot(const std::string& step) const {
    const char* dir = std::getenv("SUITE_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    std::filesystem::create_directories(dir);
    const std::string file = std::string(dir) + "/" + GetParam().name + "-" + step + ".png";
    Output("import", {"-window", "root", QString::fromStdString(file)});
  }
  QStringList VisibleWindows() const {
    return {"search", "--onlyvisible", "--class", GetParam().window_class};
  }
  std::vector<std::string> Names() const { return testing_support::ListFolder(folder_.str()); }

  // Selects every file, opens the context menu on them (Ctrl+A, Shift+F10) and picks an entry
  // with keys, the last of which chooses it; the screenshot shows the entry about to be chosen.
  void PickFromContextMenu(const QStringList& keys, const std::string& step) {
    // The menu is a window of its own. A view still loading the folder opens none, so the keys
    // are tried again until one shows.
    const auto windows = [&] {
      const std::string ids = Output("xdotool", VisibleWindows());
      return std::count(ids.begin(), ids.end(), '\n');
    };
    const auto before = windows();
    for (int attempt = 0; attempt < 10; ++attempt) {
      Keys({"ctrl+a"});
      Settle(300);
      Keys({"shift+F10"});
      if (WaitUntil([&] { return windows() > before; }, 3000)) break;
      Keys({"Escape"});
    }
    Settle(500);
    Keys(keys.mid(0, keys.size() - 1));
    Settle(500);
    Screenshot(step);
    Keys({keys.back()});
  }

  testing_support::TempDir folder_;
};

TEST_P(FileManagerTest, RenamesAndUndoesFromItsContextMenu) {
  const Manager& m = GetParam();
  if (QStandardPaths::findExecutable(m.program).isEmpty()) {
    // Asked for, a missing file manager is a failure, not a test passed unseen.
    if (const char* asked = std::getenv("SUITE_FM"); asked && std::string(asked) == "1")
      FAIL() << m.name << " is not installed";
    GTEST_SKIP() << m.name << " is not installed: SUITE_FM=1 scripts/setup installs it";
  }
  // No accessibility bus. The settings stay with dconf in the temporary home: with settings in
  // memory Nemo offers no "Move to Trash", an item that its keys count.
  setenv("NO_AT_BRIDGE", "1", 1);
  testing_support::WindowManager window_manager;
  ASSERT_TRUE(window_manager.Running());

  for (const std::string& name : kNames) testing_support::WriteFile(folder_ / name, name);
  std::cout << m.name << ", before:       " << Shown(Names()) << "\n";

  const auto install = [] {
    const auto installed =
        testing_support::RunProgram(testing_support::ProgramPath("shellmenu"), {"--install"});
    ASSERT_EQ(installed.exit_code, 0) << installed.err;
  };
  if (!m.sees_new_entries) install();
  QProcess manager;
  manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  manager.setStandardOutputFile(QProcess::nullDevice());
  manager.start(m.program, m.args + QStringList{QString::fromStdString(folder_.str())});
  ASSERT_TRUE(manager.waitForStarted(10000));
  ASSERT_TRUE(WaitUntil(
      [&] {
        return Visible({"--class", m.window_class});
      },
      60000))
      << m.name << " showed no window";
  if (m.sees_new_entries) install();
  Settle(1000);  // the view has the focus

  PickFromContextMenu(m.to_rename, "menu");
  ASSERT_TRUE(WaitUntil(
      [] {
        return Visible({"--classname", "shellmenu"});
      },
      30000))
      << "the host's menu did not open";
  Settle(500);
  Keys({"Down", "Down", "Down"});  // Rename to "New name 001.txt" etc.
  Settle(300);
  Screenshot("host-menu");
  Keys({"Return"});
  EXPECT_TRUE(WaitUntil([&] {
    return Names() == std::vector<std::string>{"New name 001.txt", "New name 002.txt",
                                               "New name 003.txt", "New name 004.txt",
                                               "New name 005.txt"};
  })) << Shown(Names());
  std::cout << m.name << ", renamed:      " << Shown(Names()) << "\n";
  WaitUntil([] { return !Visible({"--classname", "shellmenu"}); }, 10000);
  Settle(1000);  // the view shows the new names

  PickFromContextMenu(m.to_undo, "undo-menu");
  std::vector<std::string> originals = kNames;
  std::sort(originals.begin(), originals.end());
  EXPECT_TRUE(WaitUntil([&] { return Names() == originals; })) << Shown(Names());
  std::cout << m.name << ", after undo:   " << Shown(Names()) << "\n";
  // The undo tells its outcome in a box, since no terminal shows it.
  EXPECT_TRUE(WaitUntil([] { return Visible({"--name", "^Quillon$"}); }, 30000));
  Settle(300);
  Screenshot("undone");
  Keys({"Return"});
  EXPECT_TRUE(WaitUntil([] { return !Visible({"--name", "^Quillon$"}); }, 10000));

  QProcess::execute(m.program, m.quit);
  if (!manager.waitForFinished(15000)) {
    manager.kill();
    manager.waitForFinished(5000);
  }
}

const Manager kManagers[] = {
    // Properties is last; our two custom actions stand just above it.
    {"Thunar",
     "thunar",
     {},
     "Thunar",
     {"-q"},
     {"Up", "Up", "Up", "Return"},
     {"Up", "Up", "Return"},
     false},
    // Actions stand below the "Open With" items; from the end: Properties, Delete, Move to Trash,
    // Rename..., Pin, Add to favorites, Copy, Cut, then ours.
    {"Nemo",
     "nemo",
     {},
     "Nemo",
     {"--quit"},
     QStringList(10, "Up") << "Return",
     QStringList(9, "Up") << "Return",
     true},
    // Scripts, the submenu with S as its access key, holds ours first.
    {"Caja",
     "caja",
     {"--no-desktop"},
     "Caja",
     {"-q"},
     {"s", "Return"},
     {"s", "Down", "Return"},
     true},
};

INSTANTIATE_TEST_SUITE_P(Managers, FileManagerTest, testing::ValuesIn(kManagers),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
