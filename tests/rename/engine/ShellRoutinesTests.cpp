/*
 * Exercises the engine's shell helpers: cutting a base name out of a path, moving paired lists of
 * files, and finding the type name and icon for a file name. The move tests create real files in
 * the fixture's folder, then judge the result by the folder listing, by the errors and replace
 * questions recorded in ui_, and by the journal's last batch. Source and target lists are matched
 * by index, so entry N of the first list goes to entry N of the second.
 */
#include "rename/engine/Brindlework_ShellRoutines.h"

#include <gtest/gtest.h>

#include "platform/files/FileQuery.h"
#include "platform/graphics/Icon.h"
#include "platform/shell/FileOperationJournal.h"
#include "tests/rename/engine/EngineFixture.h"

namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;

// The folder is cut first, so the dot in "/old.dir/file" does not count. What follows the last dot
// of the remaining name is then dropped: "IMG.0012.JPG" gives "IMG.0012", while ".profile" is all
// extension and gives "".
TEST(ExtractBaseName, CutsFolderAndLastExtension) {
  const std::pair<std::string, std::string> cases[] = {
      {"/Photos/IMG.0012.JPG", "IMG.0012"},
      {"/Photos/README", "README"},
      {"/home/u/.profile", ""},
      {"/old.dir/file", "file"},
      {"C:\\x\\a.jpg", "C:\\x\\a"},  // a backslash or colon is part of a Linux name
      {"plain.txt", "plain"},
      {"/x/trailing.", "trailing"},
      {"", ""},
  };
  for (const auto& [name, base] : cases) EXPECT_EQ(ExtractBaseName(name), base) << name;
}

class ShellMoveFilesTest : public EngineTest {};

TEST_F(ShellMoveFilesTest, EmptyListsMoveNothingAndJournalNothing) {
  ShellMoveFiles({}, {}, false, false, true, true, false);
  EXPECT_FALSE(shell::LastBatch().has_value());
}

TEST_F(ShellMoveFilesTest, NamesWithCommasAndSpacesTravelWhole) {
  WriteFile(Path("a, b.txt"), "1");
  ShellMoveFiles({Path("a, b.txt")}, {Path("c, d.txt")}, false, false, true, true, false);
  EXPECT_EQ(Names(), std::vector<std::string>{"c, d.txt"});
  EXPECT_TRUE(ui_->errors.empty());
}

TEST_F(ShellMoveFilesTest, EmptyNameIsReportedAndTheRestMoves) {
  WriteFile(Path("a.txt"), "1");
  // The empty source is paired with x.txt and costs one error; the loop still reaches the second
  // pair, so a.txt becomes b.txt.
  ShellMoveFiles({"", Path("a.txt")}, {Path("x.txt"), Path("b.txt")}, false, false, true, true,
                 false);
  EXPECT_EQ(Names(), std::vector<std::string>{"b.txt"});
  EXPECT_EQ(ui_->errors.size(), 1u);
}

TEST_F(ShellMoveFilesTest, ExistingTargetIsOfferedForReplacementFirst) {
  WriteFile(Path("a.txt"), "new");
  WriteFile(Path("b.txt"), "old");
  // The answer has to be queued before the call, because the question is asked while the move
  // runs. With No, neither file is touched.
  ui_->replace_answers = {shell::Answer::No};
  ShellMoveFiles({Path("a.txt")}, {Path("b.txt")}, false, false, true, true, false);
  ASSERT_EQ(ui_->replace_questions.size(), 1u);
  EXPECT_EQ(ReadFile(Path("b.txt")), "old");
  EXPECT_EQ(ReadFile(Path("a.txt")), "new");
}

TEST(FileTypes, NamesAndIconsComeFromTheDesktopDatabase) {
  EXPECT_EQ(GetFileTypeName("/x/report.txt", FILE_ATTRIBUTE_NORMAL), "Plain text document");
  EXPECT_EQ(GetFileTypeName("/x/report.TXT", FILE_ATTRIBUTE_NORMAL), "Plain text document");
  EXPECT_EQ(GetFileTypeName("/x/data.qqzz", FILE_ATTRIBUTE_NORMAL), "QQZZ File");
  EXPECT_EQ(GetFileTypeName("/x/qqzzfile", FILE_ATTRIBUTE_NORMAL), "File");
  EXPECT_EQ(GetFileTypeName("/x/Photos", FILE_ATTRIBUTE_DIRECTORY), "Folder");

  const std::pair<std::string, std::string> icons[] = {
      {"nonexistingfile.txt", "text-plain"},
      {"nonexistingfile.qqzz", "application-x-generic"},  // an unknown type gets the generic file icon
      {"nonexistingfile.", "application-x-generic"},
  };
  for (const auto& [name, expected] : icons) {
    HICON icon = GetFileIcon(name, FILE_ATTRIBUTE_NORMAL);
    ASSERT_NE(icon, nullptr);
    const std::string& icon_name = graphics::IconName(icon);
    EXPECT_TRUE(graphics::ThemeHasIcon(icon_name)) << icon_name;
    // Themes differ in the icons they carry, so the exact name is compared only where the theme
    // has it; the check above still demands an icon the theme can show.
    if (graphics::ThemeHasIcon(expected)) {
      EXPECT_EQ(icon_name, expected) << name;
    }
    DestroyIcon(icon);
  }
}

}  // namespace
