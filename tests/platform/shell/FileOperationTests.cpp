/*
 * Drives SHFileOperationA on real files and checks what ends up on disk, what the answerer was
 * asked or told, and what landed in the trash. A typical test makes one call through the fixture's
 * Move and compares the sorted folder listing with the names it expects. Table-driven tests give
 * each case a folder of its own and reset the answerer's state that the case depends on. Tests
 * that need a second file system, droppable root rights or a mount skip themselves where the
 * machine has none. The last suites do without the fixture and call the trash and folder functions
 * directly.
 */
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>

#include "platform/shell/FileOperationJournal.h"
#include "platform/shell/FileTransfer.h"
#include "platform/xdg/Xdg.h"
#include "tests/platform/shell/FileOperationFixture.h"

namespace {

namespace fs = std::filesystem;
using shell::Answer;
using testing_support::ReadFile;

TEST_F(FileOperationTest, PairsAndIntoFolderBatchesMoveEveryFile) {
  Write("a.txt", "a");
  Write("b.txt", "b");
  Write("c.txt", "c");
  fs::create_directory(Path("dest"));
  Result r = Move(Paths({"a.txt", "b.txt"}), Paths({"x.txt", "y.txt"}), FOF_MULTIDESTFILES);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.aborted);
  // x.txt is the name that the first call gave to a.txt, so the content "a" has to arrive at
  // dest/x.txt after two moves.
  r = Move(Paths({"x.txt", "c.txt"}), {Path("dest/")}, 0);  // without the flag: one folder
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"dest", "y.txt"}));
  EXPECT_EQ(testing_support::ListFolder(Path("dest")),
            (std::vector<std::string>{"c.txt", "x.txt"}));
  EXPECT_EQ(Read("dest/x.txt"), "a");
  EXPECT_TRUE(ui_->errors.empty());
  // The counter runs on across both calls: two pairs in the first and two files in the second make
  // four steps.
  EXPECT_EQ(ui_->steps, 4u);
  EXPECT_FALSE(shell::LastBatch().has_value()) << "a journal without FOF_ALLOWUNDO";
}

// The batch's folder is opened once: a folder of its path swapped for a link in the middle of the
// batch leads no move into the link's target.
std::string swap_folder, swap_aside, swap_target;
// The real folder has to be renamed away before the link can take its name. Clearing swap_folder
// makes this a one-time swap, as every later call returns at the first line. The paths come from
// globals because the hook receives nothing but the flag.
void SwapFolderAfterFirstMove(bool renamed) {
  if (!renamed || swap_folder.empty()) return;
  fs::rename(swap_folder, swap_aside);
  fs::create_directory_symlink(swap_target, swap_folder);
  swap_folder.clear();
}

TEST_F(FileOperationTest, FolderSwappedForALinkMidBatchKeepsTheMovesInIt) {
  fs::create_directory(Path("in"));
  fs::create_directory(Path("elsewhere"));
  Write("in/a.txt", "a");
  Write("in/b.txt", "b");
  Write("elsewhere/b.txt", "decoy");
  swap_folder = Path("in");
  swap_aside = Path("aside");
  swap_target = Path("elsewhere");
  // The hook fires during the batch, so the first pair runs with the real folder under "in" and
  // the second with a link there. It is taken off straight after the call, before anything else
  // renames files.
  shell::detail::SetRenameHook(SwapFolderAfterFirstMove);
  const Result r = Move(Paths({"in/a.txt", "in/b.txt"}), Paths({"in/x.txt", "in/y.txt"}),
                        FOF_MULTIDESTFILES | FOF_ALLOWUNDO);
  shell::detail::SetRenameHook(nullptr);
  EXPECT_EQ(r.status, 0);
  // The folder opened at the start is now called "aside", and both moves belong there. Had the
  // second pair gone by its path, it would have followed the link, taken the decoy and left y.txt
  // in "elsewhere".
  EXPECT_EQ(testing_support::ListFolder(Path("aside")),
            (std::vector<std::string>{"x.txt", "y.txt"}));
  EXPECT_EQ(Read("aside/y.txt"), "b");
  EXPECT_EQ(testing_support::ListFolder(Path("elsewhere")), (std::vector<std::string>{"b.txt"}));
  EXPECT_EQ(Read("elsewhere/b.txt"), "decoy");
}

// A selection from a search spans many folders: past the ones held open the others are reached by
// their paths, and every file moves and moves back alike.
TEST_F(FileOperationTest, ABatchAcrossManyFoldersMovesEveryFileAndUndoes) {
  std::vector<std::string> from, to;
  for (int i = 0; i < 300; ++i) {
    const std::string folder = "f" + std::to_string(i);
    fs::create_directory(Path(folder));
    // Each file holds its folder's name, so reading it back shows that it is the right file and
    // not just one with the right name.
    Write(folder + "/a.txt", folder);
    from.push_back(folder + "/a.txt");
    to.push_back(folder + "/b.txt");
  }
  const Result r = Move(Paths(from), Paths(to), FOF_MULTIDESTFILES | FOF_ALLOWUNDO);
  EXPECT_EQ(r.status, 0);
  // Samples both ends of the batch and the two folders on either side of a count of 256.
  for (int i : {0, 255, 256, 299})
    EXPECT_EQ(Read("f" + std::to_string(i) + "/b.txt"), "f" + std::to_string(i));
  ASSERT_EQ(shell::UndoLastBatch(), 0);
  for (int i : {0, 299})
    EXPECT_EQ(testing_support::ListFolder(Path("f" + std::to_string(i))),
              (std::vector<std::string>{"a.txt"}));
}

TEST_F(FileOperationTest, SameNameIsNothingToDo) {
  Write("a.txt", "a");
  EXPECT_EQ(Move({Path("a.txt")}, {Path("a.txt")}, FOF_MULTIDESTFILES).status, 0);
  EXPECT_EQ(Read("a.txt"), "a");
  // The target exists, which for any other source would raise a replace question; a file moved
  // onto its own name must not.
  EXPECT_TRUE(ui_->replace_questions.empty());
  EXPECT_TRUE(ui_->errors.empty());
}

// Two names of one file are two names: moving one onto the other is a collision like any other.
// Only one name written another way is the file's own name.
TEST_F(FileOperationTest, HardLinksAreTwoNamesOfOneFile) {
  struct Case {
    const char* what;
    const char* source;
    const char* target;
    bool hard_link;  // target made as a second name of source
    Answer answer;
    std::size_t questions;
    std::vector<std::string> names;  // the folder afterwards
    std::size_t trashed;
  };
  // In the second row b goes to the trash and a takes its name, which leaves one name and one
  // trash entry even though both were the same file. In the last row the target exists too, but it
  // is the source itself reached through "./", so the queued answer stays unused.
  const Case cases[] = {
      {"another name, kept", "a", "b", true, Answer::No, 1, {"a", "b"}, 0},
      {"another name, replaced", "a", "b", true, Answer::Yes, 1, {"b"}, 1},
      {"names that differ in case alone", "a", "A", true, Answer::No, 1, {"A", "a"}, 0},
      {"one name by another path", "./a", "a", false, Answer::No, 0, {"a"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // TrashFiles looks up the trash folder on each call, so with a new home per case it counts
    // that case's entries alone.
    testing_support::ScopedUserHome home;
    testing_support::TempDir dir;
    testing_support::WriteFile(dir / "a", "content");
    // The row with "A" needs a file system that tells upper and lower case apart; elsewhere the
    // link's name would already be taken.
    if (c.hard_link) fs::create_hard_link(dir / "a", dir / c.target);
    *ui_ = shell::ScriptedUi();
    ui_->replace_answers = {c.answer};
    EXPECT_EQ(Move({dir / c.source}, {dir / c.target}, FOF_MULTIDESTFILES).status, 0);
    EXPECT_EQ(ui_->replace_questions.size(), c.questions);
    EXPECT_EQ(testing_support::ListFolder(dir.str()), c.names);
    EXPECT_EQ(TrashFiles().size(), c.trashed);
    EXPECT_TRUE(ui_->errors.empty());
  }
}

// Three files move onto three names that exist; the answers decide which get replaced.
TEST_F(FileOperationTest, CollisionsFollowTheAnswersAndFlags) {
  struct Case {
    const char* what;
    FILEOP_FLAGS flags;
    std::deque<Answer> answers;
    std::size_t questions;
    std::map<std::string, std::string> names;  // the folder afterwards: name -> content
    std::size_t trashed;
    int status;
    bool aborted;
  };
  // In the first row a replaces x, b stays where it was, and c replaces z, so two old files are
  // trashed. Declining is no failure: the status stays 0 and nothing counts as aborted. In the
  // third row the cancel at y ends the batch, so z is never asked about and three collisions give
  // two questions.
  const Case cases[] = {
      {"yes, no, yes",
       0,
       {Answer::Yes, Answer::No, Answer::Yes},
       3,
       {{"b", "new b"}, {"x", "new a"}, {"y", "old y"}, {"z", "new c"}},
       2,
       0,
       false},
      {"yes to all",
       0,
       {Answer::YesToAll},
       1,
       {{"x", "new a"}, {"y", "new b"}, {"z", "new c"}},
       3,
       0,
       false},
      {"no, then cancel",
       0,
       {Answer::No, Answer::Cancel},
       2,
       {{"a", "new a"},
        {"b", "new b"},
        {"c", "new c"},
        {"x", "old x"},
        {"y", "old y"},
        {"z", "old z"}},
       0,
       ERROR_CANCELLED,
       true},
      {"no confirmation",
       FOF_NOCONFIRMATION,
       {},
       0,
       {{"x", "new a"}, {"y", "new b"}, {"z", "new c"}},
       3,
       0,
       false},
      {"rename on collision",
       FOF_RENAMEONCOLLISION,
       {},
       0,
       {{"x", "old x"},
        {"x (2)", "new a"},
        {"y", "old y"},
        {"y (2)", "new b"},
        {"z", "old z"},
        {"z (2)", "new c"}},
       0,
       0,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::ScopedUserHome home;
    testing_support::TempDir dir;
    for (const char* name : {"a", "b", "c"})
      testing_support::WriteFile(dir / name, std::string("new ") + name);
    for (const char* name : {"x", "y", "z"})
      testing_support::WriteFile(dir / name, std::string("old ") + name);
    // Answers and questions start afresh for each case, but errors are not cleared, so the check
    // at the end of the loop covers the earlier cases as well.
    ui_->replace_answers = c.answers;
    ui_->replace_questions.clear();
    const std::string from = List({dir / "a", dir / "b", dir / "c"});
    const std::string to = List({dir / "x", dir / "y", dir / "z"});
    SHFILEOPSTRUCTA operation{};
    operation.wFunc = FO_MOVE;
    operation.pFrom = from.c_str();
    operation.pTo = to.c_str();
    operation.fFlags = FOF_MULTIDESTFILES | c.flags;
    EXPECT_EQ(SHFileOperationA(&operation), c.status);
    EXPECT_EQ(operation.fAnyOperationsAborted != FALSE, c.aborted);
    EXPECT_EQ(ui_->replace_questions.size(), c.questions);
    // Content is compared along with the names, since a listing alone could not tell an old x from
    // a new one.
    std::map<std::string, std::string> names;
    for (const std::string& name : testing_support::ListFolder(dir.str()))
      names[name] = ReadFile(dir / name);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(TrashFiles().size(), c.trashed);
    EXPECT_TRUE(ui_->errors.empty());
  }
}

TEST_F(FileOperationTest, ReplacedFileSitsInTheTrashWithItsOrigin) {
  // The name holds a space, a percent sign and a byte that is not valid UTF-8, each of which has
  // to be percent-encoded in the .trashinfo file.
  const std::string name = "old file %\xff.txt";
  // Two rounds trash a file of the same name, so the second entry must get another name in the
  // trash without overwriting the first.
  for (int round = 0; round < 2; ++round) {
    Write("new", "new " + std::to_string(round));
    Write(name, "old " + std::to_string(round));
    ui_->replace_answers = {Answer::Yes};
    ASSERT_EQ(Move({Path("new")}, {Path(name)}, FOF_MULTIDESTFILES).status, 0);
    EXPECT_EQ(Read(name), "new " + std::to_string(round));
  }
  // Each replaced file has its own name in the trash and its own .trashinfo.
  const std::string trash = shell::trash::HomeTrash();
  const std::vector<std::string> trashed = TrashFiles();
  ASSERT_EQ(trashed.size(), 2u);
  std::set<std::string> contents;
  for (const std::string& entry : trashed) {
    contents.insert(ReadFile(trash + "/files/" + entry));
    const std::string info = ReadFile(trash + "/info/" + entry + ".trashinfo");
    std::string encoded_dir;
    // Builds the folder part of the expected Path line: letters, digits and the listed marks stay
    // as they are, and any other byte becomes a percent sign with two hex digits, so a space gives
    // %20.
    for (const char c : dir_.str()) {
      if (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-_.~/", c)) {
        encoded_dir.push_back(c);
      } else {
        char hex[4];
        // The cast keeps bytes above 127 from being sign-extended into more than two digits. Three
        // characters and the closing null fill the buffer exactly.
        std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
        encoded_dir += hex;
      }
    }
    // Dots in the folder's name are escaped because a bare dot in the pattern would match any
    // character. The file's name is expected as old%20file%20%25%FF.txt; of the date only the
    // shape is checked, not the value.
    EXPECT_TRUE(std::regex_search(
        info, std::regex("^\\[Trash Info\\]\nPath=" +
                         std::regex_replace(encoded_dir, std::regex("[.]"), "\\.") +
                         "/old%20file%20%25%FF\\.txt\n"
                         "DeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n")))
        << info;
  }
  // Compared as a set, because which of the two entries holds which round's file depends on the
  // names the trash chose.
  EXPECT_EQ(contents, (std::set<std::string>{"old 0", "old 1"}));
}

TEST_F(FileOperationTest, CancelFromTheProgressStopsTheRest) {
  struct Case {
    FILEOP_FLAGS flags;
    std::size_t moved;
    int status;
  };
  // The answerer is set to cancel after two steps in both cases. Without flags that leaves two of
  // five files moved and the call cancelled; under FOF_SILENT the setting has no effect and all
  // five move.
  for (const Case& c : {Case{0, 2, ERROR_CANCELLED}, Case{FOF_SILENT, 5, 0}}) {
    testing_support::TempDir dir;
    std::vector<std::string> sources, targets;
    for (int i = 0; i < 5; ++i) {
      testing_support::WriteFile(dir / ("s" + std::to_string(i)));
      sources.push_back(dir / ("s" + std::to_string(i)));
      targets.push_back(dir / ("t" + std::to_string(i)));
    }
    // The step count would otherwise carry over from the case before and bring the cancel forward.
    ui_->steps = 0;
    ui_->cancel_after_steps = 2;
    const Result r = Move(sources, targets, FOF_MULTIDESTFILES | c.flags);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.aborted, c.status == ERROR_CANCELLED);
    std::size_t moved = 0;
    for (const std::string& target : targets) moved += fs::exists(target);
    EXPECT_EQ(moved, c.moved) << "flags " << c.flags;
  }
}

TEST_F(FileOperationTest, MissingTargetFolderIsMadeWhenAllowed) {
  struct Case {
    const char* what;
    FILEOP_FLAGS flags;
    std::deque<Answer> answers;
    std::size_t questions;
    bool made;
    int status;
  };
  // Each row moves two files into a folder whose parent is missing too, so a single question has
  // to cover both levels and both pairs.
  const Case cases[] = {
      {"no confirm flag", FOF_NOCONFIRMMKDIR, {}, 0, true, 0},
      {"yes", 0, {Answer::Yes}, 1, true, 0},
      {"no: asked once, both pairs fail", 0, {Answer::No}, 1, false, ERROR_PATH_NOT_FOUND},
      {"cancel", 0, {Answer::Cancel}, 1, false, ERROR_CANCELLED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempDir dir;
    testing_support::WriteFile(dir / "a");
    testing_support::WriteFile(dir / "b");
    *ui_ = shell::ScriptedUi();
    ui_->make_dir_answers = c.answers;
    const Result r = Move({dir / "a", dir / "b"}, {dir / "new/deeper/a", dir / "new/deeper/b"},
                          FOF_MULTIDESTFILES | c.flags);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(ui_->make_dir_questions.size(), c.questions);
    // Either both files arrive or neither does, and the line below checks that a left its old
    // place exactly when the folder was made.
    EXPECT_EQ(fs::exists(dir / "new/deeper/a") && fs::exists(dir / "new/deeper/b"), c.made);
    EXPECT_EQ(fs::exists(dir / "a"), !c.made);
    // The answer "no" is remembered for the second pair without asking again, yet each pair still
    // reports its own error.
    if (c.status == ERROR_PATH_NOT_FOUND) {
      EXPECT_EQ(ui_->errors.size(), 2u);
    }
  }
}

TEST_F(FileOperationTest, NamesTravelWholeWhateverTheirBytes) {
  // Several of these names clash with the journal's own syntax, which ends records with a line
  // break, separates fields with tabs and escapes bytes with a percent sign. "%41 percent" would
  // come back as "A percent" if its percent sign were written unescaped.
  const std::vector<std::string> names = {
      "bytes\xff\xfe.txt", "line\nbreak", "-leading dash", "a, b.txt",
      "tab\there",         "%41 percent", " space "};
  std::vector<std::string> targets;
  for (const std::string& name : names) {
    Write(name, name);
    targets.push_back(Path("new " + name));
  }
  ASSERT_EQ(Move(Paths(names), targets, FOF_MULTIDESTFILES | FOF_ALLOWUNDO).status, 0);
  for (const std::string& name : names) EXPECT_EQ(Read("new " + name), name);
  // The journal gives every byte back.
  ASSERT_EQ(shell::UndoLastBatch(), 0);
  // Names() returns a sorted listing, so the expected names are sorted before the comparison.
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(Names(), sorted);
  EXPECT_TRUE(ui_->errors.empty());
}

TEST_F(FileOperationTest, FailedPairsAreReportedAndTheRestMoves) {
  Write("ok1", "1");
  Write("ok2", "2");
  Write("long", "3");
  fs::create_directory(Path("folder"));
  // 300 bytes is more than the 255 that Linux file systems commonly allow for one name.
  const std::string too_long(300, 'x');
  // Three pairs in the middle fail, each for another reason: the source does not exist, the new
  // name is too long, and a folder would move into itself. The good pairs stand first and last, so
  // ok2 shows that the batch went on past the failures.
  const std::vector<std::string> sources = Paths({"ok1", "missing", "long", "folder", "ok2"});
  const std::vector<std::string> targets =
      Paths({"moved1", "whatever", too_long, "folder/inside", "moved2"});
  // The second pass repeats the batch with FOF_NOERRORUI, which silences the error messages but
  // must not change the status or the files moved.
  for (const FILEOP_FLAGS quiet : {FILEOP_FLAGS{0}, FOF_NOERRORUI}) {
    SCOPED_TRACE(quiet);
    ui_->errors.clear();
    const Result r = Move(sources, targets, FOF_MULTIDESTFILES | quiet);
    EXPECT_EQ(r.status, ERROR_FILE_NOT_FOUND) << "the first failure's code";
    EXPECT_FALSE(r.aborted);
    EXPECT_EQ(Names(), (std::vector<std::string>{"folder", "long", "moved1", "moved2"}));
    if (quiet) {
      EXPECT_TRUE(ui_->errors.empty());
    } else {
      ASSERT_EQ(ui_->errors.size(), 3u);
      EXPECT_EQ(ui_->errors[0].source, Path("missing"));
      EXPECT_EQ(ui_->errors[1].source, Path("long"));
      EXPECT_EQ(ui_->errors[1].target, Path(too_long));
      EXPECT_EQ(ui_->errors[2].source, Path("folder"));
      for (const auto& error : ui_->errors) {
        EXPECT_FALSE(error.message.empty());
        EXPECT_EQ(error.message.find('\n'), std::string::npos);
      }
    }
    // Puts the two moved files back so that the second pass starts from the same folder.
    fs::rename(Path("moved1"), Path("ok1"));
    fs::rename(Path("moved2"), Path("ok2"));
  }
  // In the loop the missing file's code hid that of the long name; as the only pair, it shows its
  // own.
  Write("one", "");
  EXPECT_EQ(Move({Path("one")}, {Path(too_long)}, FOF_MULTIDESTFILES).status,
            ERROR_FILENAME_EXCED_RANGE);
}

TEST_F(FileOperationTest, SymbolicLinkMovesAsALink) {
  Write("target.txt", "content");
  fs::create_symlink("target.txt", Path("link"));
  // A check for the source that follows links would take this one for missing, although the link
  // itself is there to be moved.
  fs::create_symlink("nowhere", Path("dangling"));
  ASSERT_EQ(
      Move(Paths({"link", "dangling"}), Paths({"renamed", "still dangling"}), FOF_MULTIDESTFILES)
          .status,
      0);
  // The link must still be a link with the same text, not a copy of what it points to, and the
  // file it names stays in place.
  EXPECT_TRUE(fs::is_symlink(Path("renamed")));
  EXPECT_EQ(fs::read_symlink(Path("renamed")), "target.txt");
  EXPECT_EQ(fs::read_symlink(Path("still dangling")), "nowhere");
  EXPECT_EQ(Read("target.txt"), "content");
}

TEST_F(FileOperationTest, InvalidListsMoveNothing) {
  Write("a", "");
  Write("b", "");
  // These strings have to outlive the table below, which keeps only pointers into them.
  const std::string one = List({Path("a")}), two = List({Path("a"), Path("b")});
  const std::string targets = List({Path("x"), Path("y")});
  struct Case {
    UINT function;
    const char* from;
    const char* to;
    FILEOP_FLAGS flags;
  };
  const Case cases[] = {
      {FO_COPY, one.c_str(), targets.c_str(), 0},
      {FO_DELETE, one.c_str(), nullptr, 0},
      {FO_MOVE, nullptr, targets.c_str(), FOF_MULTIDESTFILES},
      {FO_MOVE, one.c_str(), nullptr, FOF_MULTIDESTFILES},
      {FO_MOVE, one.c_str(), targets.c_str(), FOF_MULTIDESTFILES},  // 1 source, 2 targets
      {FO_MOVE, two.c_str(), targets.c_str(), 0},                   // 2 folders
      {FO_RENAME, two.c_str(), targets.c_str(), 0},
  };
  for (const Case& c : cases) {
    SHFILEOPSTRUCTA operation{};
    operation.wFunc = c.function;
    operation.pFrom = c.from;
    operation.pTo = c.to;
    operation.fFlags = c.flags;
    // c refers to the array element itself, so the pointer difference prints the index of the
    // failing row.
    EXPECT_EQ(SHFileOperationA(&operation), ERROR_INVALID_PARAMETER) << &c - cases;
  }
  EXPECT_EQ(SHFileOperationA(nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b"}));

  // FO_RENAME is a single move.
  SHFILEOPSTRUCTA rename{};
  // The flags stay 0 here, yet x is taken as the new name and not as a folder to move into, which
  // is how FO_MOVE reads its target without FOF_MULTIDESTFILES.
  rename.wFunc = FO_RENAME;
  rename.pFrom = one.c_str();
  const std::string x = List({Path("x")});
  rename.pTo = x.c_str();
  EXPECT_EQ(SHFileOperationA(&rename), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"b", "x"}));
}

// Captures what is written to stderr while it lives.
class CapturedStderr {
 public:
  // Keeps a duplicate of descriptor 2, then points 2 at a temporary file. The flush comes before
  // the switch so that text already buffered still goes to the old stderr.
  CapturedStderr() : file_(std::tmpfile()), saved_(dup(2)) {
    std::fflush(stderr);
    dup2(fileno(file_), 2);
  }
  // Call it once: it restores stderr and closes both the saved descriptor and the file. The flush
  // has to come before the descriptor is switched back, or buffered text would miss the file.
  std::string Text() {
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    std::string text;
    std::rewind(file_);
    // c is an int so that a 0xff byte in the text is not mistaken for EOF.
    for (int c; (c = std::fgetc(file_)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(file_);
    return text;
  }

 private:
  std::FILE* file_;
  int saved_;
};

TEST_F(FileOperationTest, ConsoleAnswererNeverReplacesAndWritesOneLinePerError) {
  // With no answerer set, questions and errors go to stderr as text. TearDown installs the
  // previous answerer again whatever is set here.
  shell::SetUi(nullptr);
  Write("a", "new");
  Write("b", "old");
  Write("c", "");
  CapturedStderr captured;
  const Result r =
      Move(Paths({"a", "line\nbreak", "c"}), Paths({"b", "x", "new/c"}), FOF_MULTIDESTFILES);
  const std::string text = captured.Text();
  EXPECT_EQ(r.status, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Read("b"), "old");
  EXPECT_EQ(Read("a"), "new");
  EXPECT_FALSE(fs::exists(Path("new"))) << "made a folder without asking";
  // The two answers are that b is not replaced and that new is not made; the two errors are the
  // missing source and the missing folder. Keeping b is no failure, so the status is that of the
  // missing source.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << text;  // 2 answers, 2 errors
  // The line break in the name is written as an escape; printed raw it would add a fifth line to
  // the count above.
  EXPECT_NE(text.find("line\\x0abreak"), std::string::npos) << text;
}

// A second file system (a tmpfs) when the machine has one: the move copies and syncs.
class CrossDeviceFolder {
 public:
  // Makes a folder under /dev/shm and keeps it only if its device number differs from that of the
  // other path. On any failure, or on the same device, path_ is left empty, which callers must
  // check before use. mkdtemp replaces the six X's in place, hence the writable string.
  CrossDeviceFolder(const std::string& other) {
    std::string templ = "/dev/shm/suite-test-XXXXXX";
    struct stat here, there;
    if (!mkdtemp(templ.data())) return;
    path_ = templ;
    if (stat(other.c_str(), &here) != 0 || stat(path_.c_str(), &there) != 0 ||
        here.st_dev == there.st_dev) {
      fs::remove_all(path_);
      path_.clear();
    }
  }
  ~CrossDeviceFolder() {
    if (!path_.empty()) fs::remove_all(path_);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST_F(FileOperationTest, MoveToAnotherFileSystemCopiesEverything) {
  CrossDeviceFolder other(dir_.str());
  if (other.path().empty()) GTEST_SKIP() << "no second file system";
  fs::create_directories(Path("tree/sub"));
  Write("tree/file", "contents");
  Write("tree/sub/deep", "deep");
  fs::create_symlink("file", Path("tree/link"));
  chmod(Path("tree/file").c_str(), 0640);
  // Access and modification time are set to a fixed moment long past, so a copy that did not carry
  // the time over would show the current one.
  const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  utimensat(AT_FDCWD, Path("tree/file").c_str(), times, 0);
  Write("taken", "mine");
  testing_support::WriteFile(other.path() + "/taken", "theirs");
  testing_support::WriteFile(other.path() + "/kept", "kept");
  Write("not replaced", "");
  // A file replaced there goes to the trash of its own file system.
  const std::string top_trash = "/dev/shm/.Trash-" + std::to_string(getuid());
  // This trash is shared by everything the user deletes on /dev/shm, so the test removes it at the
  // end only if it was not there before.
  const bool had_top_trash = fs::exists(top_trash);
  // The answers are used in the order of the collisions: "not replaced" meets kept and gets the
  // no, tree meets nothing, and taken gets the yes.
  ui_->replace_answers = {Answer::No, Answer::Yes};

  ASSERT_EQ(Move(Paths({"not replaced", "tree", "taken"}),
                 {other.path() + "/kept", other.path() + "/tree", other.path() + "/taken"},
                 FOF_MULTIDESTFILES | FOF_ALLOWUNDO)
                .status,
            0);
  EXPECT_EQ(ui_->replace_questions.size(), 2u) << "replaced across file systems without asking";
  EXPECT_EQ(ReadFile(other.path() + "/kept"), "kept");
  EXPECT_EQ(ReadFile(other.path() + "/taken"), "mine");
  EXPECT_FALSE(fs::exists(Path("tree")));
  EXPECT_TRUE(TrashFiles().empty());
  std::string trashed;
  // The entry is found by its content, since the shared trash may hold other files and the entry's
  // name may differ from "taken".
  for (const std::string& entry : testing_support::ListFolder(top_trash + "/files"))
    if (ReadFile(top_trash + "/files/" + entry) == "theirs") trashed = entry;
  ASSERT_FALSE(trashed.empty());
  // Named relative to the top of its mount, /dev/shm.
  EXPECT_NE(ReadFile(top_trash + "/info/" + trashed + ".trashinfo")
                .find("\nPath=" + fs::relative(other.path(), "/dev/shm").string() + "/taken\n"),
            std::string::npos);
  const std::string moved = other.path() + "/tree";
  EXPECT_EQ(ReadFile(moved + "/file"), "contents");
  EXPECT_EQ(ReadFile(moved + "/sub/deep"), "deep");
  EXPECT_EQ(fs::read_symlink(moved + "/link"), "file");
  struct stat st;
  ASSERT_EQ(stat((moved + "/file").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(testing_support::ListFolder(other.path()),
            (std::vector<std::string>{"kept", "taken", "tree"}))
      << "a temporary copy was left behind";

  // Undo has to copy tree and taken back across the file systems and then return the replaced file
  // from the trash to its name, which uses up the trash entry.
  ASSERT_EQ(shell::UndoLastBatch(), 0);
  EXPECT_EQ(Read("tree/sub/deep"), "deep");
  EXPECT_EQ(Read("taken"), "mine");
  EXPECT_EQ(ReadFile(other.path() + "/taken"), "theirs");
  EXPECT_FALSE(fs::exists(moved));
  EXPECT_FALSE(fs::exists(top_trash + "/files/" + trashed));
  if (!had_top_trash) fs::remove_all(top_trash);
}

// Runs body in a child process with a user's rights only: as "nobody" when the tests run as root,
// after handing that user the folders given, so that a read-only folder holds. The child's failed
// expectations fail the test. False when root's rights cannot be given up here.
bool RunWithUserRights(const std::vector<std::string>& folders, const std::function<void()>& body) {
  // 65534 is the usual id of "nobody" on Linux. The exit code 77 is kept apart from 0 and 1, which
  // tell whether the body's expectations held.
  constexpr uid_t kNobody = 65534;
  constexpr int kCannotDrop = 77;
  const bool root = geteuid() == 0;
  if (root) {
    for (const std::string& folder : folders) {
      // lchown changes a link itself and not the file it points to, which may lie outside the
      // folders given.
      EXPECT_EQ(lchown(folder.c_str(), kNobody, kNobody), 0) << folder;
      for (const auto& entry : fs::recursive_directory_iterator(folder))
        EXPECT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
    }
  }
  const pid_t child = fork();
  if (child < 0) {
    ADD_FAILURE() << "fork failed";
    // The failure is already recorded; returning false would make the caller skip the test
    // instead.
    return true;
  }
  if (child == 0) {
    // The groups have to go first, because once the user id is given up the process may no longer
    // change them. Real, effective and saved ids are all set, so root's rights cannot be taken
    // back.
    if (root && (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
                 setresuid(kNobody, kNobody, kNobody) != 0))
      _exit(kCannotDrop);
    body();
    std::fflush(stdout);  // the child's messages, before an exit that flushes nothing
    // _exit ends the child without running destructors or the fixture's TearDown, so the folders
    // stay in place for the parent to check and remove.
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  // The exit code means something only after a normal exit; a child ended by a signal falls
  // through to the check on status below.
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotDrop) return false;
  EXPECT_EQ(status, 0) << "the child process failed (its messages are above)";
  return true;
}

// Across file systems a move is a copy, then the removal of the source. Once the copy has the
// target's name the pair is done, even when the source cannot be removed (its folder is read-only
// here); the user is told what is left.
TEST_F(FileOperationTest, CopiedAcrossIsDoneEvenWhenTheOriginalStays) {
  CrossDeviceFolder other(dir_.str());
  if (other.path().empty()) GTEST_SKIP() << "no second file system";
  fs::create_directories(Path("locked/tree/sub"));
  Write("locked/file", "file");
  Write("locked/tree/sub/deep", "deep");
  const std::vector<std::string> sources = Paths({"locked/file", "locked/tree"});
  const std::vector<std::string> targets = {other.path() + "/file", other.path() + "/tree"};
  // The home folder is handed over as well, since the journal is written below it. The body runs
  // in a child, so what ui_ records there never reaches this process and has to be checked inside
  // the body.
  const bool ran = RunWithUserRights({dir_.str(), other.path(), home_.dir().str()}, [&] {
    // Mode 0555 forbids removing entries from "locked" but leaves them readable, so the copies
    // succeed and only the removal of the originals fails.
    ASSERT_EQ(chmod(Path("locked").c_str(), 0555), 0);
    const Result r = Move(sources, targets, FOF_MULTIDESTFILES | FOF_ALLOWUNDO);
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(ui_->errors.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(ui_->errors[i].source, sources[i]);
      EXPECT_EQ(ui_->errors[i].target, targets[i]);
      EXPECT_NE(ui_->errors[i].message.find("original"), std::string::npos)
          << ui_->errors[i].message;
    }
    const auto batch = shell::LastBatch();
    ASSERT_TRUE(batch.has_value());
    EXPECT_EQ(batch->done, 2u);
  });
  // Makes the folder writable again before any way out of the test, so that its contents can be
  // removed at cleanup.
  chmod(Path("locked").c_str(), 0755);
  if (!ran) GTEST_SKIP() << "cannot run without root's rights";
  EXPECT_EQ(ReadFile(targets[0]), "file");
  EXPECT_EQ(ReadFile(targets[1] + "/sub/deep"), "deep");
  EXPECT_EQ(testing_support::ListFolder(other.path()), (std::vector<std::string>{"file", "tree"}));
  // What the read-only folder kept: the file, and the folder emptied.
  EXPECT_EQ(Read("locked/file"), "file");
  // The inner folder was still writable, so its contents could be removed, but its own entry in
  // "locked" could not.
  EXPECT_TRUE(testing_support::ListFolder(Path("locked/tree")).empty());
  EXPECT_TRUE(TrashFiles().empty());
}

// A copy is made under a temporary name beside its target. Names left there by a crashed process
// that had this process's id are neither in the way nor taken for the target being taken, and
// they are not this process's to remove.
TEST_F(FileOperationTest, UnfinishedCopiesLeftByACrashAreNotInTheWay) {
  CrossDeviceFolder other(dir_.str());
  if (other.path().empty()) GTEST_SKIP() << "no second file system";
  struct Case {
    const char* what;
    const char* name;
    bool folder;
  };
  // Each case finds the leftovers of the ones before it still there, and more after them.
  constexpr int kLeftoversPerCase = 300;
  const Case cases[] = {{"a file", "file", false}, {"a folder", "tree", true}};
  std::vector<std::string> leftovers;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < kLeftoversPerCase; ++i) {
      const int n = static_cast<int>(leftovers.size());
      // The names carry this process's own id, as they would if a crashed process had had the same
      // one, so they can coincide with the temporary names that the move tries.
      leftovers.push_back(other.path() + "/.brindlework-copy-" + std::to_string(getpid()) + "-" +
                          std::to_string(n) + ".part");
      // Odd numbers become folders and even ones files, so both kinds of move come upon both kinds
      // of leftover.
      if (n % 2)
        fs::create_directory(leftovers.back());
      else
        testing_support::WriteFile(leftovers.back(), "stale");
    }
    const std::string target = other.path() + "/" + c.name;
    if (c.folder) {
      fs::create_directories(Path(std::string(c.name) + "/sub"));
      Write(std::string(c.name) + "/sub/deep", "deep");
    } else {
      Write(c.name, "file");
    }
    EXPECT_EQ(Move({Path(c.name)}, {target}, FOF_MULTIDESTFILES).status, 0);
    EXPECT_TRUE(ui_->replace_questions.empty());
    EXPECT_TRUE(ui_->errors.empty());
    EXPECT_EQ(ReadFile(c.folder ? target + "/sub/deep" : target), c.folder ? "deep" : "file");
    EXPECT_FALSE(fs::exists(Path(c.name)));
  }
  for (std::size_t n = 0; n < leftovers.size(); ++n) {
    ASSERT_TRUE(fs::exists(leftovers[n])) << leftovers[n];
    if (n % 2 == 0) {
      EXPECT_EQ(ReadFile(leftovers[n]), "stale");
    }
  }
  // 600 leftovers and the two moved targets make 602 entries; one more would be a temporary copy
  // of this process's own that was not cleared away.
  EXPECT_EQ(testing_support::ListFolder(other.path()).size(), leftovers.size() + 2);
}

// Without HOME the trash and the journals still go below the user's home folder, never below the
// root of the file system.
TEST(UserFolders, TrashAndJournalsFollowTheXdgFolders) {
  struct Case {
    const char* what;
    const char* home;
    const char* data_home;
    const char* state_home;
  };
  // A null stands for a variable that is not set. The XDG rules want absolute paths, so the last
  // row gives relative ones for all three.
  const Case cases[] = {
      {"all set", "/home/someone", "/data", "/state"},
      {"home only", "/home/someone", nullptr, nullptr},
      {"nothing set", nullptr, nullptr, nullptr},
      {"relative values", "home", "data", "state"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const testing_support::ScopedEnvironment environment(
        {{"HOME", c.home}, {"XDG_DATA_HOME", c.data_home}, {"XDG_STATE_HOME", c.state_home}});
    const std::string trash = shell::trash::HomeTrash();
    const std::string journals = shell::JournalFolder();
    EXPECT_EQ(trash, xdg::DataHome() + "/Trash");
    EXPECT_EQ(journals, xdg::StateHome() + "/brindlework/fileops");
    // rfind with position 0 matches only at the very start. An empty home joined with
    // /.local/share/Trash would begin that way and put the trash below the file system's root.
    EXPECT_NE(trash.rfind("/.local/", 0), 0u) << trash;
    EXPECT_NE(journals.rfind("/.local/", 0), 0u) << journals;
  }
}

}  // namespace

namespace {

// A file on another mount goes to that mount's own trash, whose entries name their origin
// relative to the mount's top, so that they still restore to the right place when the volume is
// mounted elsewhere. Needs root, to mount a file system of its own.
TEST(TopLevelTrash, EntriesNameTheirOriginRelativeToTheMount) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system";
  testing_support::ScopedUserHome home;
  testing_support::TempDir volume;
  ASSERT_EQ(std::system(("mount -t tmpfs brindlework-test " + volume.str()).c_str()), 0);
  // Declared after volume and therefore destroyed before it, so the file system is unmounted
  // before its mount point is removed, even when an assertion ends the test early.
  const struct Unmount {
    std::string at;
    ~Unmount() { std::system(("umount " + at).c_str()); }
  } unmount{volume.str()};
  std::filesystem::create_directories(volume / "photos");
  testing_support::WriteFile(volume / "photos/a b.jpg", "a");

  shell::trash::Entry entry;
  int left = 0;
  ASSERT_EQ(shell::trash::MoveToTrash(volume / "photos/a b.jpg", &entry, &left), 0);
  EXPECT_EQ(entry.folder, volume / (".Trash-" + std::to_string(getuid())));
  EXPECT_NE(testing_support::ReadFile(entry.InfoPath()).find("\nPath=photos/a%20b.jpg\n"),
            std::string::npos)
      << testing_support::ReadFile(entry.InfoPath());
  // The same trash seen at another mount point names the file there.
  testing_support::TempDir elsewhere;
  // The bind mount shows the same files at a second path, much as if the volume had been mounted
  // elsewhere.
  ASSERT_EQ(std::system(("mount --bind " + volume.str() + " " + elsewhere.str()).c_str()), 0);
  const Unmount unmount_elsewhere{elsewhere.str()};
  shell::trash::Entry seen;
  // The entry is read through the second mount point, so its relative photos/a b.jpg is joined to
  // that mount's top and not to the one it was trashed under.
  ASSERT_TRUE(shell::trash::ReadInfo(elsewhere / (".Trash-" + std::to_string(getuid())), entry.name,
                                     &seen));
  EXPECT_EQ(seen.original, elsewhere / "photos/a b.jpg");
  ASSERT_EQ(shell::trash::Restore(seen, &left), 0);
  // Restoring below elsewhere also brings the file back below volume, since both paths lead to one
  // file system.
  EXPECT_EQ(testing_support::ReadFile(volume / "photos/a b.jpg"), "a");
}

}  // namespace

namespace {

// A folder that goes to the trash gets its line in the trash's cache of folder sizes, with the
// size du counts and the time of its .trashinfo; coming back out drops the line.
TEST(TrashDirectorySizes, AFolderInTheTrashHasItsSizeCached) {
  testing_support::ScopedUserHome home;
  testing_support::TempDir dir;
  std::filesystem::create_directories(dir / "my album/sub");
  testing_support::WriteFile(dir / "my album/a.jpg", std::string(10000, 'a'));
  testing_support::WriteFile(dir / "my album/sub/b.jpg", std::string(70000, 'b'));
  testing_support::WriteFile(dir / "loose.txt", "x");
  // Measured before the move, while the folder is still at this path. -s gives one total and -B1
  // counts it in bytes; the output is the size, a tab and the path.
  const std::string du = testing_support::RunProgram("/usr/bin/du", {"-sB1", dir / "my album"}).out;

  shell::trash::Entry folder, file;
  int left = 0;
  ASSERT_EQ(shell::trash::MoveToTrash(dir / "my album", &folder, &left), 0);
  ASSERT_EQ(shell::trash::MoveToTrash(dir / "loose.txt", &file, &left), 0);
  struct stat info;
  ASSERT_EQ(stat(folder.InfoPath().c_str(), &info), 0);
  const std::string sizes = folder.folder + "/directorysizes";
  // The line holds the size up to du's tab, the .trashinfo file's modification time in seconds,
  // and the percent-encoded name. loose.txt was trashed as well but must add no line.
  EXPECT_EQ(testing_support::ReadFile(sizes),
            du.substr(0, du.find('\t')) + " " + std::to_string(info.st_mtime) + " my%20album\n")
      << "one line, for the folder only";
  ASSERT_EQ(shell::trash::Restore(folder, &left), 0);
  // With its only line dropped the cache reads as empty, although loose.txt is still in the trash.
  EXPECT_EQ(testing_support::ReadFile(sizes), "");
}

}  // namespace
