/*
 * Runs the rename engine on real files in a temporary folder and checks the names, contents,
 * questions and errors that come out. Tests with the engine fixture build a batch, mostly sorted
 * through Files, hand it to RenameFiles or ChangeExtensions, and then look at the folder, at the
 * scripted answerer and at times at the journal of the last batch. The routines under them are
 * tested on tables of plain cases, with folders of their own where they look at the disk.
 * OrderMoves needs no disk: its result is played against a set of names that stands for a folder.
 */
#include "rename/engine/Procs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <set>

#include "platform/shell/FileOperationJournal.h"
#include "rename/engine/Brindlework_RegistryRoutines.h"
#include "rename/engine/Settings.h"
#include "tests/rename/engine/EngineFixture.h"

namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;
using NameList = std::vector<std::string>;

class RenameFilesTest : public EngineTest {};

TEST_F(RenameFilesTest, NumbersTheBatchInListOrderKeepingExtensions) {
  struct Case {
    std::string divider;
    int digits;
    NameList expected;
  };
  // A width is a minimum, so 0 digits gives the same bare numbers as 1. The number follows the
  // place in the list whatever the extension: y.png gets 2 between the two jpg files.
  const Case cases[] = {
      {" ", 3, {"New name 001.jpg", "New name 002.png", "New name 003.jpg"}},
      {"", 1, {"New name1.jpg", "New name2.png", "New name3.jpg"}},
      {"_", 2, {"New name_01.jpg", "New name_02.png", "New name_03.jpg"}},
      {" ", 0, {"New name 1.jpg", "New name 2.png", "New name 3.jpg"}},
  };
  for (const Case& c : cases) {
    // Each case needs a folder of its own, since files left by the case before would show up in
    // the listing.
    testing_support::TempDir dir;
    vcl::TStringList batch;
    for (const char* name : {"x.jpg", "y.png", "z.jpg"}) {
      WriteFile(dir / name, name);
      batch.Add(dir / name);
    }
    RenameFiles(batch, "New name", c.divider, c.digits);
    EXPECT_EQ(testing_support::ListFolder(dir.str()), c.expected)
        << "divider '" << c.divider << "'";
    // Each file keeps its content under the name its position gave it.
    EXPECT_EQ(ReadFile(dir / c.expected[1]), "y.png");
  }
  // The answerer lives as long as the test, so these two checks cover all the cases above at once.
  EXPECT_TRUE(ui_->replace_questions.empty());
  EXPECT_TRUE(ui_->errors.empty());
}

// A number counts as taken by its base name: "New name 002.jpg" does not exist, yet the text file
// of that number sends b.jpg on to 003.
TEST_F(RenameFilesTest, NumberTakenByAnyExtensionIsSkipped) {
  WriteFile(Path("New name 002.txt"));
  const vcl::TStringList batch = Files({"a.jpg", "b.jpg"});
  RenameFiles(batch, "New name", " ", 3);
  EXPECT_EQ(Names(), (NameList{"New name 001.jpg", "New name 002.txt", "New name 003.jpg"}));
}

// Only files block a number. The folder "New name 001" and the target "New name 001.jpg" differ on
// the disk, so the move meets nothing.
TEST_F(RenameFilesTest, AFolderDoesNotTakeANumber) {
  std::filesystem::create_directory(Path("New name 001"));
  const vcl::TStringList batch = Files({"a.jpg"});
  RenameFiles(batch, "New name", " ", 3);
  EXPECT_EQ(Names(), (NameList{"New name 001", "New name 001.jpg"}));
}

// The journal tells whether anything ran: a second batch that reached the file operation would
// have become the last one, with another journal.
TEST_F(RenameFilesTest, SecondRunFindsEveryNameFreeAndMovesNothing) {
  const vcl::TStringList batch = Files({"a.jpg", "b.png"});
  RenameFiles(batch, "New name", " ", 3);
  const auto first = shell::LastBatch();
  ASSERT_TRUE(first.has_value());

  // The numbers that the batch's own files bear must count as free for them. Were 001 and 002
  // taken, this run would go on to 003 and 004.
  const vcl::TStringList renamed = {Path("New name 001.jpg"), Path("New name 002.png")};
  RenameFiles(renamed, "New name", " ", 3);
  const auto second = shell::LastBatch();
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->journal, first->journal) << "a batch with nothing to move made a shell call";
  EXPECT_EQ(Names(), (NameList{"New name 001.jpg", "New name 002.png"}));
}

// Two comparisons pull apart here: the file's own name must not block number 1 although it matches
// without regard to case, and source and target must still count as different, or the small
// letters would stay.
TEST_F(RenameFilesTest, NameDifferingOnlyInCaseIsMovedToChangeTheCase) {
  const vcl::TStringList batch = Files({"new name 001.jpg"});
  RenameFiles(batch, "New name", " ", 3);
  EXPECT_EQ(Names(), NameList{"New name 001.jpg"});
}

TEST_F(RenameFilesTest, GenericNameWithADotAndEmptyGenericName) {
  {
    // The sort disregards case, so a.jpg comes before README and takes 1, which leaves 2 for
    // README.
    const vcl::TStringList batch = Files({"README", "a.jpg"});
    RenameFiles(batch, "Trip.2004", " ", 3);
    // Without an extension of its own, the file takes the generic name's last dot as extension.
    EXPECT_EQ(Names(), (NameList{"Trip 002.2004", "Trip.2004 001.jpg"}));
  }
  testing_support::TempDir other;
  WriteFile(other / "a.jpg");
  // With an empty generic name the new name is the divider, the number and the extension, hence
  // the leading space.
  RenameFiles({other / "a.jpg"}, "", " ", 3);
  EXPECT_EQ(testing_support::ListFolder(other.str()), NameList{" 001.jpg"});
}

// The counter runs on across folders: "N 1.jpg" would be free in sub, but b.jpg is second in the
// list and gets 2.
TEST_F(RenameFilesTest, FilesInSeveralFoldersShareOneSequence) {
  std::filesystem::create_directory(Path("sub"));
  WriteFile(Path("a.jpg"));
  WriteFile(Path("sub/b.jpg"));
  RenameFiles({Path("a.jpg"), Path("sub/b.jpg")}, "N", " ", 1);
  EXPECT_TRUE(std::filesystem::exists(Path("N 1.jpg")));
  EXPECT_TRUE(std::filesystem::exists(Path("sub/N 2.jpg")));
}

TEST_F(RenameFilesTest, TargetThatIsTheNameOfALaterFileWaitsForThatFile) {
  // a.jpg's target "New name 001.jpg" belongs to the next file of the batch, which moves first.
  const vcl::TStringList batch = Files({"a.jpg", "New name 001.jpg"});
  // In list order the first move would run into a file that is still there and raise a replace
  // question, so the engine has to turn the two moves round.
  RenameFiles(batch, "New name", " ", 3);
  EXPECT_TRUE(ui_->replace_questions.empty());
  // The contents are the file's original names, so they show which file went where; the names
  // alone would not reveal a mix-up.
  EXPECT_EQ(ReadFile(Path("New name 001.jpg")), "a.jpg");
  EXPECT_EQ(ReadFile(Path("New name 002.jpg")), "New name 001.jpg");
}

TEST_F(RenameFilesTest, CycleOfNamesGoesThroughATemporaryName) {
  // Numbers 1 and 3..9 are taken, so "New name 10.jpg" (sorted first) gets 2 and "New name 2.jpg"
  // gets 10: each file's target is the other's present name.
  for (int n : {1, 3, 4, 5, 6, 7, 8, 9}) WriteFile(Path("New name " + std::to_string(n) + ".txt"));
  const vcl::TStringList batch = Files({"New name 10.jpg", "New name 2.jpg"});
  // The cycle depends on text order, where "10" sorts before "2". In numeric order the first file
  // would keep 2 and the second 10, and nothing would move.
  ASSERT_EQ(batch[0], Path("New name 10.jpg"));
  RenameFiles(batch, "New name", " ", 1);
  EXPECT_TRUE(ui_->replace_questions.empty());
  EXPECT_EQ(ReadFile(Path("New name 2.jpg")), "New name 10.jpg");
  EXPECT_EQ(ReadFile(Path("New name 10.jpg")), "New name 2.jpg");
  // Eight text files and the two of the batch make ten; an eleventh name would be a leftover.
  EXPECT_EQ(Names().size(), 10u) << "a temporary file was left behind";

  // Undo brings both names back through the same route.
  ASSERT_EQ(shell::UndoLastBatch(), 0);
  EXPECT_EQ(ReadFile(Path("New name 10.jpg")), "New name 10.jpg");
  EXPECT_EQ(ReadFile(Path("New name 2.jpg")), "New name 2.jpg");
}

TEST_F(RenameFilesTest, CancelInTheMiddleOfACycleLeavesNoFileHidden) {
  // A swap: the first move parks a file under a temporary name, then the user cancels.
  for (int n : {1, 3, 4, 5, 6, 7, 8, 9}) WriteFile(Path("New name " + std::to_string(n) + ".txt"));
  const vcl::TStringList batch = Files({"New name 10.jpg", "New name 2.jpg"});
  // One step is let through, which is the parking move, so the cancel falls at the moment when one
  // file has neither its old name nor its new one. When RenameFiles returns, that file must be
  // back under its old name.
  ui_->cancel_after_steps = 1;
  RenameFiles(batch, "New name", " ", 1);
  EXPECT_EQ(ReadFile(Path("New name 10.jpg")), "New name 10.jpg");
  EXPECT_EQ(ReadFile(Path("New name 2.jpg")), "New name 2.jpg");
  EXPECT_EQ(Names().size(), 10u) << "a file was left under a temporary name";
}

TEST_F(RenameFilesTest, UnusualNamesAndAnOverlongTargetDoNotStopTheBatch) {
  // The name "x" with this extension has 247 bytes and fits the usual limit of 255. Its target
  // "New name 004" with the same 246 bytes of extension would have 258 and cannot be created.
  const std::string long_extension = "." + std::string(245, 'e');
  const vcl::TStringList batch =
      Files({"-leading dash.jpg", "line\nbreak.jpg", "bytes\xff\xfe.jpg", "x" + long_extension});
  RenameFiles(batch, "New name", " ", 3);
  // The failure is reported once, for the file concerned, which keeps its name while the other
  // three are renamed.
  ASSERT_EQ(ui_->errors.size(), 1u);
  EXPECT_EQ(ui_->errors[0].source, Path("x" + long_extension));
  EXPECT_EQ(Names(), (NameList{"New name 001.jpg", "New name 002.jpg", "New name 003.jpg",
                               "x" + long_extension}));
}

TEST_F(RenameFilesTest, SymbolicLinkIsRenamedAsALink) {
  WriteFile(Path("target.txt"), "content");
  std::filesystem::create_symlink("target.txt", Path("link.txt"));
  RenameFiles({Path("link.txt")}, "L", " ", 1);
  EXPECT_TRUE(std::filesystem::is_symlink(Path("L 1.txt")));
  EXPECT_EQ(std::filesystem::read_symlink(Path("L 1.txt")), "target.txt");
  EXPECT_EQ(ReadFile(Path("target.txt")), "content");
}

TEST_F(RenameFilesTest, GenericNameWithASlashNeverMovesFilesToAnotherFolder) {
  // The folder sub exists, so "sub/x 1.jpg" would be a possible path: the refusal cannot come from
  // a missing folder. Each refused run leaves a.jpg in place, which lets the same batch serve
  // twice and gives two errors.
  std::filesystem::create_directory(Path("sub"));
  const vcl::TStringList batch = Files({"a.jpg"});
  RenameFiles(batch, "../escape", " ", 1);
  RenameFiles(batch, "sub/x", " ", 1);
  EXPECT_EQ(Names(), (NameList{"a.jpg", "sub"}));
  EXPECT_EQ(ui_->errors.size(), 2u);
}

// The counter is both input and output: the search begins at its value and leaves it at the number
// used, not at the one after. Here 1 is taken by N 1.txt, so the name gets 2 and the counter reads
// 2.
TEST(FindFreeName, CounterMovesToTheNumberUsedAndStopsAtTheLast) {
  testing_support::TempDir dir;
  WriteFile(dir / "N 1.txt");
  int counter = 1;
  EXPECT_EQ(FindFreeName(dir / "a.jpg", "N", counter, 1, " ", {}), dir / "N 2.jpg");
  EXPECT_EQ(counter, 2);

  // The last usable number is 2147483646, one below INT_MAX, so the step past it still fits an
  // int. The counter then rests at INT_MAX, which means that no number is left, and a further call
  // gives an empty name again instead of wrapping round.
  counter = kLastCounter;
  EXPECT_EQ(FindFreeName(dir / "a.jpg", "N", counter, 3, " ", {}), dir / "N 2147483646.jpg");
  WriteFile(dir / "N 2147483646.png");
  EXPECT_EQ(FindFreeName(dir / "a.jpg", "N", counter, 3, " ", {}), "");
  EXPECT_EQ(counter, INT_MAX);
  EXPECT_EQ(FindFreeName(dir / "a.jpg", "N", counter, 3, " ", {}), "");
}

TEST(FindFreeName, AFileTakesTheNumberItsBaseNameShowsWithoutRegardToCase) {
  struct Case {
    const char* existing;
    const char* file;
    const char* generic;
    const char* divider;
    int digits;
    const char* expected;
  };
  // The whole base name has to match, not just its beginning: "N 1x" and "N 10" leave number 1
  // free. In the last row README has no extension, so "Trip.2004" splits into "Trip" and ".2004",
  // and "Trip 1.txt" takes number 1 from it.
  const Case cases[] = {
      {"n 1.TXT", "a.jpg", "N", " ", 1, "N 2.jpg"},
      {"N 1.tar.gz", "a.jpg", "N", " ", 1, "N 2.jpg"},  // a base name ends before any dot
      {"N 01.txt", "a.jpg", "N", " ", 1, "N 1.jpg"},    // another width, another name
      {"N 01.txt", "a.jpg", "N", " ", 2, "N 02.jpg"},
      {"N 1x.jpg", "a.jpg", "N", " ", 1, "N 1.jpg"},
      {"N 10.jpg", "a.jpg", "N", " ", 1, "N 1.jpg"},
      {"ÄRGER 1.doc", "a.jpg", "ärger", " ", 1, "ärger 2.jpg"},
      {"\u212A 1.txt", "a.jpg", "k", " ", 1, "k 2.jpg"},  // the Kelvin sign folds to "k"
      // With a dot in the divider and no extension, the base name holds no number: a file that
      // takes it takes every number, and the search ends at once.
      {"N.txt", "README", "N", ".", 1, ""},
      {"Trip 1.txt", "README", "Trip.2004", " ", 1, "Trip 2.2004"},
  };
  for (const Case& c : cases) {
    testing_support::TempDir dir;
    // Only the file in the way is created; the one to be renamed is known to the search by its
    // path alone.
    WriteFile(dir / c.existing);
    int counter = 1;
    // An empty expectation means that no name was found and is compared as it is, since joining it
    // to the folder would give a path.
    EXPECT_EQ(FindFreeName(dir / c.file, c.generic, counter, c.digits, c.divider, {}),
              *c.expected ? dir / c.expected : "")
        << c.existing;
  }
}

// Divider and number go in front of the last dot of the file name. A dot in a folder name does not
// count, so /a.b/gen becomes /a.b/gen12. A number longer than the width stays whole, as 1000 does
// at width 3, and a negative width pads nothing. The huge width ends as 254 zeros and the 5, 255
// characters of number in all.
TEST(BuildNumberedName, PadsButNeverCutsTheCounter) {
  struct Case {
    std::string templ;
    int number, digits;
    std::string divider, expected;
  };
  const Case cases[] = {
      {"/x/New name.jpg", 1, 3, " ", "/x/New name 001.jpg"},
      {"/x/New name.jpg", 1000, 3, " ", "/x/New name 1000.jpg"},
      {"/x/New name.jpg", 7, -2, "-", "/x/New name-7.jpg"},
      {"/x/Trip.2004", 1, 3, " ", "/x/Trip 001.2004"},
      {"/a.b/gen", 12, 1, "", "/a.b/gen12"},
      // A stored width no name can hold is cut to the longest name, instead of exhausting memory.
      {"/x/n.jpg", 5, 2000000000, "", "/x/n" + std::string(254, '0') + "5.jpg"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BuildNumberedName(c.templ, c.number, c.digits, c.divider), c.expected);
}

class ChangeExtensionsTest : public EngineTest {};

TEST_F(ChangeExtensionsTest, ReplacesOrAppendsTheExtension) {
  // The dot in the folder's name is a trap: taken for the start of an extension, it would turn
  // old.dir/README into old.txt.
  std::filesystem::create_directory(Path("old.dir"));
  WriteFile(Path("old.dir/README"));
  const vcl::TStringList batch = Files({"a.old", "b.txt"});
  // The extension is given without its dot. b.txt has it already and must pass without a move or
  // an error.
  ChangeExtensions({std::string(batch[0]), std::string(batch[1]), Path("old.dir/README")}, "txt");
  EXPECT_EQ(Names(), (NameList{"a.txt", "b.txt", "old.dir"}));
  EXPECT_TRUE(std::filesystem::exists(Path("old.dir/README.txt")));
  EXPECT_TRUE(ui_->errors.empty());
}

TEST_F(ChangeExtensionsTest, TwoFilesMeetingOnOneNameNeverReplaceEachOther) {
  // Dot files are all extension: .bashrc and .profile would both become ".txt".
  const vcl::TStringList batch = Files({"a.jpg", "a.png", "a.txt", ".bashrc", ".profile"});
  ChangeExtensions(batch, "txt");
  // A clash is refused without asking, and there is no number here to step aside with: the later
  // file keeps its old name.
  EXPECT_TRUE(ui_->replace_questions.empty());
  EXPECT_EQ(ui_->errors.size(), 3u);  // a.jpg and a.png meet a.txt, one dot file meets the other
  // Left are a.txt, a.jpg and a.png as they were, one dot file now called .txt, and the other
  // under its old name.
  EXPECT_EQ(Names().size(), 5u);
  EXPECT_EQ(ReadFile(Path("a.txt")), "a.txt");
  EXPECT_TRUE(std::filesystem::exists(Path(".txt")));
}

// Links are judged by what they lead to, so the link to a folder goes and the link to a file
// stays. A path that does not exist is no folder and stays too. The list begins with b so that a
// sort on the way would show.
TEST(RemoveFolders, KeepsFilesInTheirOrder) {
  testing_support::TempDir dir;
  std::filesystem::create_directory(dir / "folder");
  WriteFile(dir / "b");
  WriteFile(dir / "a");
  std::filesystem::create_directory_symlink("folder", dir / "folder link");
  std::filesystem::create_symlink("a", dir / "file link");
  vcl::TStringList batch = {dir / "b",         dir / "folder", dir / "folder link",
                            dir / "file link", dir / "a",      dir / "missing"};
  RemoveFolders(batch);
  EXPECT_EQ(batch.Items(), (NameList{dir / "b", dir / "file link", dir / "a", dir / "missing"}));
}

TEST(NameForNextTime, CutsTrailingNonLetters) {
  // Folder and extension go first, then characters are cut from the end until a letter is met. The
  // first character stays even if it is no letter, so 2004 gives "2", while .profile is all
  // extension and gives nothing. Cutting goes by whole characters: the dash after "Ünïcödé" takes
  // three bytes and leaves none behind, and a byte that is not valid UTF-8 is cut like a
  // non-letter.
  const std::pair<std::string, std::string> cases[] = {
      {"/x/Holiday 2004-07.jpg", "Holiday"},
      {"IMG_0012.JPG", "IMG"},
      {"/x/2004.jpg", "2"},
      {"New name 001.txt", "New name"},
      {"/x/.profile", ""},
      {"Fête 3.txt", "Fête"},
      {"Ünïcödé—2.txt", "Ünïcödé"},
      {"ab\xff.txt", "ab"},
      {"日本 01.png", "日本"},
      // A combining mark stays with its letter, and goes with a digit it follows.
      {"/x/Cafe\u0301 12.jpg", "Cafe\u0301"},
      {"Cafe\u0301\u0327.jpg", "Cafe\u0301\u0327"},
      {"Ab 1\u0301.jpg", "Ab"},
      {"\u0301\u0301.txt", "\u0301\u0301"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(NameForNextTime(name), expected) << name;
}

TEST(ExtensionFromTypeText, TakesTheTextBetweenLastDotAndLastParenthesis) {
  // For "(*.tar.gz)" the last dot gives "gz" alone. Where the last dot stands behind the last
  // parenthesis, or there is no parenthesis, nothing lies between them and the result is empty.
  const std::pair<std::string, std::string> cases[] = {
      {"Text Document (*.txt)", "txt"},
      {"Archive (*.tar.gz)", "gz"},
      {"No parenthesis .x", ""},
      {"Dot after ) paren.", ""},
      {"(*.)", ""},
      {"", ""},
  };
  for (const auto& [row, expected] : cases) EXPECT_EQ(ExtensionFromTypeText(row), expected) << row;
}

class StoredSettingsTest : public ::testing::Test {
 protected:
  testing_support::ScopedUserHome home_;
};

TEST_F(StoredSettingsTest, DefaultsAndStoredValues) {
  EXPECT_EQ(ReadGenericName(), "New name");
  EXPECT_EQ(ReadDivider(), " ");
  EXPECT_EQ(ReadDigits(), 3);

  // An empty stored name falls back to the default, but 0 digits is a value in its own right and
  // must not be replaced by 3.
  WriteRegString(HKEY_CURRENT_USER, kSettingsKey, "GenericName", "");
  WriteRegBool(HKEY_CURRENT_USER, kSettingsKey, "UseOther", true);
  WriteRegString(HKEY_CURRENT_USER, kSettingsKey, "Dividers", "_-");
  WriteRegInteger(HKEY_CURRENT_USER, kSettingsKey, "Digits", 0);
  EXPECT_EQ(ReadGenericName(), "New name");
  EXPECT_EQ(ReadDivider(), "_-");
  EXPECT_EQ(ReadDigits(), 0);

  // UseOther and the stored "_-" are still set here, so this shows that UseDivider overrules both.
  WriteRegBool(HKEY_CURRENT_USER, kSettingsKey, "UseDivider", false);
  EXPECT_EQ(ReadDivider(), "");
}

// Applies moves to a model of a folder: every move must find its source and must not meet a file.
void ExpectSafeOrder(std::set<std::string> names, const std::vector<procs::Move>& moves,
                     const std::set<std::string>& expected) {
  for (const procs::Move& m : moves) {
    // A move onto its own name changes nothing, and the check below would wrongly report its
    // target as occupied.
    if (m.source == m.target) continue;
    const std::string source(m.source), target(m.target);
    // A failed assertion leaves this function only, so the caller goes on with its next case.
    ASSERT_TRUE(names.count(source)) << source << " moved before it existed";
    ASSERT_FALSE(names.count(target)) << target << " would be replaced";
    names.erase(source);
    names.insert(target);
  }
  EXPECT_EQ(names, expected);
}

TEST(OrderMoves, NoFileOfTheBatchIsEverReplaced) {
  using M = procs::Move;
  struct Case {
    const char* what;
    std::vector<M> moves;
    std::set<std::string> before, after;
  };
  // In the chain, c has to go to e first, then b to c, then a to b; any other order meets a name
  // still in use. The swap has the same names before and after, so there it is the check at each
  // move that counts. A temporary name left over would show in the final set.
  const Case cases[] = {
      {"independent", {{"/d/a", "/d/1"}, {"/d/b", "/d/2"}}, {"/d/a", "/d/b"}, {"/d/1", "/d/2"}},
      {"chain",
       {{"/d/a", "/d/b"}, {"/d/b", "/d/c"}, {"/d/c", "/d/e"}},
       {"/d/a", "/d/b", "/d/c"},
       {"/d/b", "/d/c", "/d/e"}},
      {"swap", {{"/d/a", "/d/b"}, {"/d/b", "/d/a"}}, {"/d/a", "/d/b"}, {"/d/a", "/d/b"}},
      {"cycle of three after a chain",
       {{"/d/x", "/d/y"}, {"/d/y", "/d/z"}, {"/d/a", "/d/b"}, {"/d/b", "/d/c"}, {"/d/c", "/d/a"}},
       {"/d/x", "/d/y", "/d/a", "/d/b", "/d/c"},
       {"/d/y", "/d/z", "/d/a", "/d/b", "/d/c"}},
      {"equal names", {{"/d/a", "/d/a"}, {"/d/b", "/d/a2"}}, {"/d/a", "/d/b"}, {"/d/a", "/d/a2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const procs::OrderedMoves ordered = procs::OrderMoves(c.moves);
    ExpectSafeOrder(c.before, ordered.moves, c.after);
  }
}

TEST(OrderMoves, CycleBecomesOneMoreMoveThroughATemporaryName) {
  // The expected route is a to a temporary name, b to a, then the temporary name to b. The
  // temporary name lies in the same folder and starts with a dot, so parking is a rename within
  // that folder.
  const procs::OrderedMoves result = procs::OrderMoves({{"/d/a", "/d/b"}, {"/d/b", "/d/a"}});
  const std::vector<procs::Move>& ordered = result.moves;
  ASSERT_EQ(ordered.size(), 3u);
  EXPECT_EQ(ordered[0].source, "/d/a");
  EXPECT_EQ(ordered[2].source, ordered[0].target);
  EXPECT_TRUE(ordered[0].target.starts_with("/d/."));
}

}  // namespace
