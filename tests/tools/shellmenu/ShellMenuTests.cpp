// The context-menu host run as the file manager runs it, on a temporary folder and registry, with
// no display.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/menus/WinMenu.h"
#include "platform/shell/FileOperationJournal.h"
#include "platform/shell/FileOperationUi.h"
#include "platform/shell/JournalFile.h"
#include "platform/shell/ShellApi.h"
#include "platform/text/OutputText.h"
#include "tests/support/TestSupport.h"
#include "tools/shellmenu/ContextMenuHost.h"

namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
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

// The exit status says whether every file of the command was dealt with, and undo's count is the
// files it really moved back.
TEST_F(ShellMenuTest, ExitStatusAndCountsTellWhatHappened) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    std::vector<std::string> files;  // made before the command, each holding its name
    std::function<void(const fs::path& dir)> prepare;
    std::vector<std::string> args;  // "@" stands for the folder
    int exit_code;
    const char* says;  // on stdout or stderr
    std::vector<std::string> names;
  };
  const auto nothing = [](const fs::path&) {};
  const Case cases[] = {
      {"all renamed",
       {"x.png", "y.png"},
       nothing,
       {"--invoke", "2", "@/x.png", "@/y.png"},
       0,
       "",
       {"New name 001.png", "New name 002.png"}},
      {"a file is missing",
       {"y.png"},
       nothing,
       {"--invoke", "2", "@/gone.png", "@/y.png"},
       1,
       "not done for every file",
       {"New name 002.png"}},
      {"the journal cannot be written",
       {"y.png"},
       [](const fs::path&) {
         // A file where the journals' folder goes.
         const fs::path state = std::getenv("XDG_STATE_HOME");
         fs::create_directories(state);
         testing_support::WriteFile(state / "brindlework");
       },
       {"--invoke", "2", "@/y.png"},
       1,
       "journal",
       {"y.png"}},
      {"\"--\" ends the options",
       {"-x.png"},
       nothing,
       {"--invoke", "2", "--", "@/-x.png"},
       0,
       "",
       {"New name 001.png"}},
      {"a link to a folder, with a trailing slash",
       {},
       [](const fs::path& dir) {
         fs::create_directory(dir / "sub");
         fs::create_directory_symlink("sub", dir / "link");
       },
       {"--invoke", "2", "@/link/"},
       0,
       "",
       {"New name 001", "sub"}},
      {"undo of a whole batch",
       {"x.png", "y.png"},
       [&](const fs::path& dir) {
         Host({"--invoke", "2", dir / "x.png", dir / "y.png"});
       },
       {"--undo"},
       0,
       "Undid the rename of 2 files in suite-test-",
       {"x.png", "y.png"}},
      {"undo with a file changed since",
       {"x.png", "y.png"},
       [&](const fs::path& dir) {
         Host({"--invoke", "2", dir / "x.png", dir / "y.png"});
         fs::remove(dir / "New name 001.png");
         testing_support::WriteFile(dir / "New name 001.png", "someone else's");
       },
       {"--undo"},
       1,
       "1 file(s) moved back, 1 file(s) not",
       {"New name 001.png", "y.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::ScopedUserHome home;
    testing_support::TempDir dir;
    Install();
    for (const std::string& name : c.files) testing_support::WriteFile(dir / name, name);
    c.prepare(dir.path());
    std::vector<std::string> args = c.args;
    for (std::string& arg : args)
      if (arg[0] == '@') arg = dir.str() + arg.substr(1);
    const auto result = Host(args);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.out << result.err;
    EXPECT_THAT(result.out + result.err, HasSubstr(c.says));
    EXPECT_EQ(testing_support::ListFolder(dir.str()), c.names);
  }
}

// A changed file stays as it is and keeps its batch open: the next undo says the same again.
TEST_F(ShellMenuTest, UndoLeavesAChangedFileAndStaysOpenForIt) {
  Install();
  Host({"--invoke", "2", File("x.png"), File("y.png")});
  std::filesystem::remove(dir_ / "New name 002.png");
  testing_support::WriteFile(dir_ / "New name 002.png", "newcomer");
  for (int i = 0; i < 2; ++i) {
    const auto undone = Host({"--undo"});
    EXPECT_EQ(undone.exit_code, 1);
    EXPECT_THAT(undone.err, HasSubstr("changed since the batch"));
    EXPECT_THAT(Names(), ElementsAre("New name 002.png", "x.png"));
    EXPECT_EQ(testing_support::ReadFile(dir_ / "New name 002.png"), "newcomer");
  }
}

// A name given relative to the current folder is the file there, and what the host says of it
// names its folder.
TEST_F(ShellMenuTest, RelativeNamesAreTheFilesOfTheCurrentFolder) {
  Install();
  File("a.txt");
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  const auto renamed = Host({"--invoke", "2", "a.txt", "gone.txt"});
  std::filesystem::current_path(previous);
  EXPECT_EQ(renamed.exit_code, 1);
  EXPECT_THAT(renamed.err, HasSubstr("\"" + dir_.str() + "/gone.txt\""));
  EXPECT_THAT(Names(), ElementsAre("New name 001.txt"));
}

// The toolkit is not given the files: it would take "-platform bogus" for its own option and stop.
TEST_F(ShellMenuTest, FilesNamedLikeToolkitOptionsAreFilesToo) {
  Install();
  File("-platform");
  File("bogus");
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  const auto renamed = Host({"--invoke", "2", "--", "-platform", "bogus"});
  std::filesystem::current_path(previous);
  EXPECT_EQ(renamed.exit_code, 0) << renamed.err;
  EXPECT_THAT(Names(), ElementsAre("New name 001", "New name 002"));
}

// "Next time rename to" only stores a setting: when the registry takes no write (another program
// holds it for longer than a writer waits), it says so and exits non-zero.
TEST_F(ShellMenuTest, StoringASettingThatCannotBeWrittenFails) {
  Install();
  const std::string file = File("Holiday.jpg");
  sqlite3* db = nullptr;
  const std::string database =
      std::string(std::getenv("XDG_DATA_HOME")) + "/brindlework/registry.db";
  ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const auto stored = Host({"--invoke", "3", file});
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(stored.exit_code, 1);
  EXPECT_THAT(stored.err, HasSubstr("cannot be written"));
  EXPECT_THAT(Host({"--print", File("other.txt")}).out, HasSubstr("Rename to \"New name 001.txt\""))
      << "the generic name is still the default";
}

// With the settings database damaged the registered handlers cannot be found: each mode says so
// once, naming the file, and fails; the file stays as it was.
TEST_F(ShellMenuTest, DamagedSettingsAreNamedOnceAndLeftAsTheyAre) {
  Install();
  const std::string database =
      std::string(std::getenv("XDG_DATA_HOME")) + "/brindlework/registry.db";
  const std::string damaged(8192, '\x5a');
  testing_support::WriteFile(database, damaged);
  const std::string file = File("keep.txt");
  const std::string message = "shellmenu: The settings database " + database + " is damaged.";
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--print", file}, {"--invoke", "2", file}, {"--help-text", "2", file}}) {
    SCOPED_TRACE(args.front());
    const auto result = Host(args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err, testing::StartsWith(message));
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  }
  EXPECT_TRUE(testing_support::ReadFile(database) == damaged) << "the database was written";
  EXPECT_THAT(Names(), ElementsAre("keep.txt"));
}

// A stored setting of the wrong type, as "reg add" makes one, names itself with the class library's
// message and a failure, and leaves no part of the handler's menu behind.
TEST_F(ShellMenuTest, ASettingOfTheWrongTypeIsNamedAndLeavesNoHalfMenu) {
  Install();
  const std::string file = File("a.txt");
  const auto added = RunProgram(testing_support::ProgramPath("reg"),
                                {"add", "HKCU\\Software\\Brindlework\\Quillon", "/v", "Digits",
                                 "/t", "REG_DWORD", "/d", "4", "/f"});
  ASSERT_EQ(added.exit_code, 0) << added.err;
  const std::vector<std::string> commands[] = {
      {"--print", file}, {"--invoke", "2", file}, {"--help-text", "2", file}};
  for (const auto& args : commands) {
    SCOPED_TRACE(args.front());
    const auto result = Host(args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "shellmenu: Quillon: Invalid data type for 'Digits'\n");
  }
  EXPECT_THAT(Names(), ElementsAre("a.txt"));
}

// Names reach a terminal with their control characters escaped, so that they cannot drive it, and
// a pipe or a file with their exact bytes.
TEST_F(ShellMenuTest, ControlCharactersInNamesAreEscapedOnATerminalOnly) {
  Install();
  const std::string file = File("evil\x1b]0;pwned\x07.\x1b[2J");
  const struct {
    std::vector<std::string> args;
    std::string raw, shown;
  } cases[] = {
      {{"--print", file},
       "  evil\x1b]0;pwned\x07.\x1b[2J (",
       "  evil\\x1b]0;pwned\\x07.\\x1b[2J ("},
      {{"--help-text", "2", file},
       "\"New name 001.\x1b[2J\" etc.\n",
       "\"New name 001.\\x1b[2J\" etc.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    const auto piped = Host(c.args);
    EXPECT_EQ(piped.exit_code, 0) << piped.err;
    EXPECT_THAT(piped.out, HasSubstr(c.raw));
    const auto shown =
        testing_support::RunProgramOnTerminal(testing_support::ProgramPath("shellmenu"), c.args);
    EXPECT_EQ(shown.exit_code, 0) << shown.err;
    EXPECT_THAT(shown.out, HasSubstr(c.shown));
    EXPECT_EQ(shown.out.find('\x1b'), std::string::npos) << shown.out;
  }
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

// A menu whose one item opens a submenu is shown as that submenu; any other menu as it is.
TEST(ShownMenuTest, OneSubmenuAloneIsShownInItsPlace) {
  const auto popup = [](HMENU parent, const char* text) {
    const HMENU sub = CreatePopupMenu();
    AppendMenuA(sub, MF_STRING, 7, "Command");
    AppendMenuA(parent, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), text);
    return sub;
  };
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const text::OutputText as_bytes(null_fd);  // not a terminal: the exact text
  const HMENU alone = CreatePopupMenu();
  const HMENU sub = popup(alone, "Quillon...");
  EXPECT_EQ(shellmenu::ShownMenu(alone), sub);
  EXPECT_EQ(shellmenu::PrintMenu(alone, as_bytes), "Quillon...\tpopup\n  Command\n")
      << "--print keeps it";

  const HMENU beside_another = CreatePopupMenu();
  popup(beside_another, "Quillon...");
  AppendMenuA(beside_another, MF_STRING, 8, "Other");
  const HMENU two_submenus = CreatePopupMenu();
  popup(two_submenus, "One");
  popup(two_submenus, "Two");
  const HMENU one_command = CreatePopupMenu();
  AppendMenuA(one_command, MF_STRING, 9, "Command");
  const HMENU empty = CreatePopupMenu();
  for (HMENU menu : {beside_another, two_submenus, one_command, empty})
    EXPECT_EQ(shellmenu::ShownMenu(menu), menu) << shellmenu::PrintMenu(menu, as_bytes);
  for (HMENU menu : {alone, beside_another, two_submenus, one_command, empty}) DestroyMenu(menu);
  close(null_fd);
}

TEST_F(ShellMenuTest, InstallAndUninstallAreRepeatable) {
  const std::string reg = testing_support::ProgramPath("reg");
  const std::string handler_key = "HKCR\\*\\shellex\\ContextMenuHandlers\\Quillon";
  // Whichever kind of menu Thunar gets here, it loads it when it starts.
  EXPECT_THAT(Install().out, HasSubstr("restarted (thunar -q)"));
  const auto again = Install();
  EXPECT_THAT(again.out, HasSubstr("registered "));
  EXPECT_THAT(again.out, AllOf(Not(HasSubstr("created ")), Not(HasSubstr("updated "))));
  const auto query = RunProgram(reg, {"query", handler_key, "/ve"});
  EXPECT_THAT(query.out, HasSubstr("{C0E72C3E-BBB8-4086-A560-EA90A7901E95}"));
  const std::string script =
      (home_.dir().path() / ".local/share/kio/servicemenus/quillon-rename.desktop").string();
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

namespace {

// The dry run prints the moves that the command then makes, in their order, and nothing moves
// until the command runs.
TEST_F(ShellMenuTest, ADryRunShowsTheMovesTheCommandThenMakes) {
  namespace fs = std::filesystem;
  const struct {
    const char* what;
    std::vector<std::string> selected, others;  // others: in the folder, not selected
    std::vector<std::string> left_alone;        // "name: why"
  } cases[] = {
      {"a chain through the batch's own numbers",
       {"a.jpg", "New name 001.jpg", "New name 002.jpg"},
       {},
       {}},
      {"numbers taken by other extensions", {"x.png", "y.png"}, {"New name 001.txt"}, {}},
      {"a name with a line end, and one with its name already",
       {"new\nline.txt", "New name 002.gif"},
       {},
       {"New name 002.gif: left alone, it has its name already"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::ScopedUserHome home;
    testing_support::TempDir dir;
    Install();
    std::vector<std::string> args = {"--invoke", "2", "--dry-run", "--"};
    for (const std::string& name : c.selected) {
      testing_support::WriteFile(dir / name, name);
      args.push_back(dir / name);
    }
    for (const std::string& name : c.others) testing_support::WriteFile(dir / name, name);
    const auto before = testing_support::ListFolder(dir.str());
    const auto preview = Host(args);
    ASSERT_EQ(preview.exit_code, 0) << preview.err;
    EXPECT_EQ(testing_support::ListFolder(dir.str()), before) << "the dry run moved something";
    EXPECT_FALSE(shell::LastBatch().has_value()) << "the dry run wrote a journal";

    args.erase(args.begin() + 2);
    ASSERT_EQ(Host(args).exit_code, 0);
    shell::detail::JournalContents journal;
    ASSERT_EQ(shell::detail::ReadJournal(shell::LastBatch()->journal, &journal), 0);
    std::string moves;
    for (std::size_t i = 0; i < journal.size(); ++i)
      moves +=
          std::string(journal.Source(i)) + " -> " + std::string(journal.ActualTarget(i)) + "\n";
    for (const std::string& left : c.left_alone) moves += dir.str() + "/" + left + "\n";
    EXPECT_EQ(preview.out, moves);
  }
}

}  // namespace

namespace {

// A file manager that offers the entry with nothing selected (Caja, on a folder's background) gets
// a sentence, not the host's usage.
TEST_F(ShellMenuTest, AMenuForNothingSelectedSaysWhatToDo) {
  Install();
  const testing_support::ScopedEnvironment display(std::vector<std::pair<const char*, const char*>>{
      {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "offscreen"}});
  const auto result = Host({"--"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_THAT(result.err, HasSubstr("No file is selected"));
}

}  // namespace

namespace {

// Undo after the user has used the trash with another program: a batch replaced x, so the old x
// went to the trash; trash-empty then emptied it and trash-put sent in another folder's x under
// the same name. Undo must leave that file where its owner put it: in the trash, where trash-cli
// still lists it with its own origin and can put it back.
TEST_F(ShellMenuTest, UndoLeavesAStrangersFileInTheTrash) {
  Install();
  const std::string a = File("a.txt"), x = File("x.txt");
  {
    const auto ui = std::make_shared<shell::ScriptedUi>();
    ui->replace_answers = {shell::Answer::Yes};
    const auto previous = shell::SetUi(ui);
    const std::string from = a + '\0' + '\0', to = x + '\0' + '\0';
    SHFILEOPSTRUCTA operation{};
    operation.wFunc = FO_MOVE;
    operation.pFrom = from.c_str();
    operation.pTo = to.c_str();
    operation.fFlags = FOF_MULTIDESTFILES | FOF_ALLOWUNDO;
    const int status = SHFileOperationA(&operation);
    shell::SetUi(previous);
    ASSERT_EQ(status, 0);
  }
  ASSERT_THAT(RunProgram("/usr/bin/trash-list", {}).out, HasSubstr(" " + x + "\n"));
  ASSERT_EQ(RunProgram("/usr/bin/trash-empty", {}).exit_code, 0);
  testing_support::TempDir other;
  testing_support::WriteFile(other / "x.txt", "a stranger");
  const auto put = RunProgram("/usr/bin/trash-put", {other / "x.txt"});
  ASSERT_EQ(put.exit_code, 0) << put.err;

  const auto undone = Host({"--undo"});
  EXPECT_EQ(undone.exit_code, 1) << undone.out << undone.err;
  EXPECT_THAT(undone.err, HasSubstr("1 file(s) moved back, 1 file(s) not"));
  EXPECT_THAT(Names(), ElementsAre("a.txt")) << "nothing put in x.txt's place";
  EXPECT_EQ(testing_support::ReadFile(a), "a.txt");
  const auto listed = RunProgram("/usr/bin/trash-list", {});
  EXPECT_THAT(listed.out, HasSubstr(" " + other / "x.txt" + "\n"));
  EXPECT_THAT(listed.out, Not(HasSubstr(" " + x + "\n")));
  const auto restored = RunProgram("/usr/bin/trash-restore", {other.str()}, "0\n");
  EXPECT_EQ(restored.exit_code, 0) << restored.out << restored.err;
  EXPECT_EQ(testing_support::ReadFile(other / "x.txt"), "a stranger");
}

}  // namespace
