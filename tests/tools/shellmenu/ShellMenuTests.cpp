// The context-menu host run as the file manager runs it, on a temporary folder and registry, with
// no display.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::RunProgram;

class ShellMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
  }

  testing_support::ProcessResult Host(std::vector<std::string> args) {
    return RunProgram(testing_support::ProgramPath("shellmenu"), std::move(args));
  }
  testing_support::ProcessResult Install() {
    auto result = Host({"--install"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return result;
  }
  std::string File(const std::string& name) {
    const std::string path = dir_ / name;
    if (!std::filesystem::exists(path)) testing_support::WriteFile(path, name);
    return path;
  }
  std::vector<std::string> Names() const { return testing_support::ListFolder(dir_.str()); }

  testing_support::ScopedUserHome home_;
  testing_support::TempDir dir_;
};

TEST_F(ShellMenuTest, PrintsTheMenuThatTheRegisteredHandlerBuilds) {
  EXPECT_EQ(Host({"--print", File("a.txt")}).out, "") << "nothing registered yet";
  Install();
  const auto one = Host({"--print", File("Holiday.jpg")});
  EXPECT_EQ(one.exit_code, 0) << one.err;
  EXPECT_EQ(one.out,
            "Quillon...\tpopup\n"
            "  Change extension...\n"
            "  Rename...\n"
            "  -\n"
            "  Rename to \"New name 001.jpg\" \n"
            "  Next time rename to \"Holiday <Counter>.*\"\n"
            "  -\n"
            "  Holiday.jpg (JPEG image)\tdisabled default\n");
  const auto two = Host({"--print", File("b.txt"), File("A.txt")});
  EXPECT_THAT(two.out, HasSubstr("  Rename to \"New name 001.txt\" etc.\n"));
  EXPECT_THAT(two.out, HasSubstr("  Next time rename to \"A <Counter>.*\"\n"));
  EXPECT_THAT(two.out, HasSubstr("  <Multiple files>\tdisabled default\n"));
  EXPECT_EQ(Host({"--help-text", "2", File("Holiday.jpg")}).out,
            "Rename the selected file(s) to \"New name 001.jpg\" etc.\n");
}

TEST_F(ShellMenuTest, RunsACommandAndUndoesTheBatch) {
  Install();
  const std::string first = File("x.png");
  const std::string second = File("y.png");
  const auto renamed = Host({"--invoke", "2", second, first});
  ASSERT_EQ(renamed.exit_code, 0) << renamed.err;
  EXPECT_THAT(Names(), ElementsAre("New name 001.png", "New name 002.png"));

  EXPECT_EQ(Host({"--invoke", "3", dir_ / "New name 001.png"}).exit_code, 0);
  EXPECT_THAT(Host({"--print", dir_ / "New name 001.png"}).out,
              HasSubstr("Next time rename to \"New name <Counter>.*\""));

  const auto undone = Host({"--undo"});
  EXPECT_EQ(undone.exit_code, 0) << undone.err;
  EXPECT_THAT(Names(), ElementsAre("x.png", "y.png"));
  EXPECT_EQ(Host({"--undo"}).out, "Nothing to undo.\n");
}

TEST_F(ShellMenuTest, RefusesWhatItCannotDo) {
  Install();
  const std::string file = File("keep.txt");
  const auto dialog = Host({"--invoke", "4", file});
  EXPECT_EQ(dialog.exit_code, 1);
  EXPECT_THAT(dialog.err, HasSubstr("needs a display"));
  const auto beyond = Host({"--invoke", "5", file});
  EXPECT_EQ(beyond.exit_code, 1);
  EXPECT_THAT(beyond.err, HasSubstr("no command with offset 5"));
  EXPECT_EQ(Host({"--invoke", "two", file}).exit_code, 1);
  EXPECT_EQ(Host({"--frobnicate"}).exit_code, 2);
  EXPECT_EQ(Host({"--invoke", "2"}).exit_code, 1) << "an empty selection renames nothing";
  const auto shown = Host({file});
  EXPECT_EQ(shown.exit_code, 1);
  EXPECT_THAT(shown.err, HasSubstr("no display"));
  EXPECT_THAT(Names(), ElementsAre("keep.txt"));
}

TEST_F(ShellMenuTest, InstallAndUninstallAreRepeatable) {
  const std::string reg = testing_support::ProgramPath("reg");
  const std::string handler_key = "HKCR\\*\\shellex\\ContextMenuHandlers\\Quillon";
  Install();
  const auto again = Install();
  EXPECT_THAT(again.out, HasSubstr("registered "));
  const auto query = RunProgram(reg, {"query", handler_key, "/ve"});
  EXPECT_THAT(query.out, HasSubstr("{C0E72C3E-BBB8-4086-A560-EA90A7901E95}"));
  const std::string script =
      (home_.dir().path() / ".local/share/nautilus/scripts/Quillon...").string();
  EXPECT_TRUE(std::filesystem::exists(script));

  for (int i = 0; i < 2; ++i) {
    const auto removed = Host({"--uninstall"});
    EXPECT_EQ(removed.exit_code, 0) << removed.err;
  }
  EXPECT_NE(RunProgram(reg, {"query", handler_key}).exit_code, 0);
  EXPECT_NE(
      RunProgram(reg, {"query", "HKCR\\CLSID\\{C0E72C3E-BBB8-4086-A560-EA90A7901E95}"}).exit_code,
      0);
  EXPECT_FALSE(std::filesystem::exists(script));
  EXPECT_EQ(Host({"--print", File("a.txt")}).out, "");
}

}  // namespace
