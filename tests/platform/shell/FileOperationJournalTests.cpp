#include "platform/shell/FileOperationJournal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/shell/IdentitiesAhead.h"
#include "platform/shell/JournalFile.h"
#include "tests/platform/shell/FileOperationFixture.h"

namespace {

namespace fs = std::filesystem;
using shell::Answer;
using State = shell::BatchDescription::State;
using testing_support::ReadFile;
using testing_support::WriteFile;

class JournalTest : public FileOperationTest {};

TEST_F(JournalTest, UndoBringsBackNamesAndReplacedFilesOnce) {
  Write("a", "a");
  Write("b", "b");
  Write("c", "c");
  Write("x", "old x");
  ui_->replace_answers = {Answer::Yes};
  ASSERT_EQ(Move(Paths({"a", "b", "c"}), Paths({"x", "y", "new/z"}),
                 FOF_MULTIDESTFILES | FOF_ALLOWUNDO | FOF_NOCONFIRMMKDIR)
                .status,
            0);
  ASSERT_EQ(Read("x"), "a");
  const auto batch = shell::LastBatch();
  ASSERT_TRUE(batch.has_value());
  EXPECT_EQ(batch->state, State::Finished);
  EXPECT_EQ(batch->pairs, 3u);
  EXPECT_EQ(batch->done, 3u);
  EXPECT_FALSE(shell::InterruptedBatch().has_value());

  ASSERT_EQ(shell::UndoLastBatch(), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c", "x"}))
      << "the folder the batch made is gone again";
  EXPECT_EQ(Read("a"), "a");
  EXPECT_EQ(Read("x"), "old x");
  EXPECT_TRUE(TrashFiles().empty());
  EXPECT_TRUE(ui_->errors.empty());
  EXPECT_EQ(shell::LastBatch()->state, State::Undone);

  // A second undo must not move anything, even with the names free again.
  fs::rename(Path("a"), Path("moved on"));
  EXPECT_EQ(shell::UndoLastBatch(), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"b", "c", "moved on", "x"}));
}

TEST_F(JournalTest, UndoAsksBeforeReplacingAndReportsWhatIsGone) {
  struct Case {
    Answer answer;
    const char* a_content;  // what is at "a" after the undo
    bool new_a_in_trash;
  };
  for (const Case& c : {Case{Answer::No, "newcomer", false}, Case{Answer::Yes, "a", true}}) {
    testing_support::ScopedUserHome home;
    testing_support::TempDir dir;
    WriteFile(dir / "a", "a");
    WriteFile(dir / "c", "c");
    ASSERT_EQ(
        Move({dir / "a", dir / "c"}, {dir / "b", dir / "d"}, FOF_MULTIDESTFILES | FOF_ALLOWUNDO)
            .status,
        0);
    WriteFile(dir / "a", "newcomer");  // takes the old name meanwhile
    fs::remove(dir / "d");             // and one moved file is gone
    *ui_ = shell::ScriptedUi();
    ui_->replace_answers = {c.answer};
    EXPECT_EQ(shell::UndoLastBatch(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ui_->replace_questions, std::vector<std::string>{dir / "a"});
    ASSERT_EQ(ui_->errors.size(), 1u);
    EXPECT_EQ(ui_->errors[0].source, dir / "d");
    EXPECT_EQ(ReadFile(dir / "a"), c.a_content);
    EXPECT_EQ(TrashFiles().size(), c.new_a_in_trash ? 1u : 0u);
  }
}

// A name the user gave the moved file meanwhile (a second hard link) is a file in the way, not the
// file's own name: undo asks before the file goes back over it.
TEST_F(JournalTest, UndoAsksBeforeTakingBackANameHeldByAHardLink) {
  Write("a", "a");
  ASSERT_EQ(Move({Path("a")}, {Path("b")}, FOF_MULTIDESTFILES | FOF_ALLOWUNDO).status, 0);
  fs::create_hard_link(Path("b"), Path("a"));
  ui_->replace_answers = {Answer::Yes};
  EXPECT_EQ(shell::UndoLastBatch(), 0);
  EXPECT_EQ(ui_->replace_questions, std::vector<std::string>{Path("a")});
  EXPECT_EQ(Names(), std::vector<std::string>{"a"});
  EXPECT_EQ(TrashFiles().size(), 1u);
}

// A batch whose process died while writing a record leaves that record cut short. What is written
// next must stay readable, and the fragment must not pass for a record.
TEST_F(JournalTest, RecordCutShortByACrashSpoilsNothingAfterIt) {
  const char* const fragments[] = {
      "S\t1",         // read whole, would mark pair 1 not done
      "K\t",          // would swallow the next record
      "U",            // would mark the batch undone
      "E\t0\t",       // would end the batch
      "N\t1\t/x%2",   // would give pair 1 another target
      "T\t0\t/f\tn",  // a trash record short of a field
  };
  for (const char* fragment : fragments) {
    SCOPED_TRACE(fragment);
    testing_support::ScopedUserHome home;
    testing_support::TempDir dir;
    for (const char* name : {"a", "b", "c"}) WriteFile(dir / name, name);
    ASSERT_EQ(Move({dir / "a", dir / "b", dir / "c"}, {dir / "x", dir / "y", dir / "z"},
                   FOF_MULTIDESTFILES | FOF_ALLOWUNDO)
                  .status,
              0);
    // As if the process had died while writing its last record, in place of its end record.
    const std::string journal = shell::LastBatch()->journal;
    std::string text = ReadFile(journal);
    ASSERT_EQ(text.back(), '\n');
    text.pop_back();
    ASSERT_EQ(text.substr(text.rfind('\n') + 1, 2), "E\t");
    text.resize(text.rfind('\n') + 1);
    WriteFile(journal, text + fragment);
    ASSERT_EQ(shell::LastBatch()->state, State::Interrupted);

    // Finishing records the pairs it finds done; undo then moves all of them back, once.
    *ui_ = shell::ScriptedUi();
    EXPECT_EQ(shell::FinishInterruptedBatch(), 0);
    EXPECT_EQ(shell::LastBatch()->state, State::Finished);
    EXPECT_EQ(shell::LastBatch()->done, 3u);
    EXPECT_EQ(shell::UndoLastBatch(), 0);
    EXPECT_EQ(testing_support::ListFolder(dir.str()), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(shell::LastBatch()->state, State::Undone);
    EXPECT_TRUE(ui_->errors.empty());
  }
}

// A plan line that does not read back (a bad escape, a missing field) names no file: undo leaves
// that pair alone rather than guess its names, and the other pairs keep theirs.
TEST_F(JournalTest, PlanLineThatDoesNotReadBackLeavesOnlyItsPairsAlone) {
  struct Case {
    const char* what;
    const char* good;
    const char* bad;
    std::vector<std::string> names;  // after the undo
  };
  const Case cases[] = {
      {"bad escape in a name", "\tb\ty\n", "\tb%G\ty\n", {"a", "sub", "y"}},
      {"too many fields", "\tb\ty\n", "\tb\ty\tz\n", {"a", "sub", "y"}},
      {"bad escape in a folder", "/sub\n", "/sub%\n", {"a", "b", "c", "sub"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::ScopedUserHome home;
    testing_support::TempDir dir;
    for (const char* name : {"a", "b"}) WriteFile(dir / name, name);
    fs::create_directory(dir / "sub");
    WriteFile(dir / "sub/c", "c");
    ASSERT_EQ(Move({dir / "a", dir / "b", dir / "sub/c"}, {dir / "x", dir / "y", dir / "c"},
                   FOF_MULTIDESTFILES | FOF_ALLOWUNDO)
                  .status,
              0);
    const std::string journal = shell::LastBatch()->journal;
    std::string text = ReadFile(journal);
    const auto at = text.find(c.good);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, std::strlen(c.good), c.bad);
    WriteFile(journal, text);
    *ui_ = shell::ScriptedUi();
    EXPECT_EQ(shell::UndoLastBatch(), 0);
    EXPECT_EQ(testing_support::ListFolder(dir.str()), c.names);
    EXPECT_TRUE(ui_->errors.empty());
  }
}

TEST_F(JournalTest, JournalIsPrivateLockedWhileRunningAndPruned) {
  // A batch that looks at its own journal in the middle.
  struct Peeking : shell::ScriptedUi {
    std::optional<shell::BatchDescription> seen;
    int undo_status = -1;
    bool Step(std::size_t done, const std::string& current) override {
      if (done == 1) {
        seen = shell::LastBatch();
        undo_status = shell::UndoLastBatch();
      }
      return true;
    }
  };
  auto peeking = std::make_shared<Peeking>();
  shell::SetUi(peeking);
  Write("a", "");
  Write("b", "");
  ASSERT_EQ(Move(Paths({"a", "b"}), Paths({"x", "y"}), FOF_MULTIDESTFILES | FOF_ALLOWUNDO).status,
            0);
  ASSERT_TRUE(peeking->seen.has_value());
  EXPECT_EQ(peeking->seen->state, State::Running);
  EXPECT_EQ(peeking->undo_status, ERROR_ACCESS_DENIED);
  EXPECT_EQ(Names(), (std::vector<std::string>{"x", "y"}));

  struct stat st;
  ASSERT_EQ(stat(shell::JournalFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(shell::LastBatch()->journal.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  for (std::size_t i = 0; i < shell::detail::kKeptJournals + 5; ++i) {
    const std::string from = i % 2 ? "y" : "x", to = i % 2 ? "x" : "y";
    ASSERT_EQ(Move({Path(from)}, {Path(to)}, FOF_MULTIDESTFILES | FOF_ALLOWUNDO).status, 0);
  }
  EXPECT_EQ(shell::detail::JournalFiles().size(), shell::detail::kKeptJournals);
}

// The newest batch is the one that started last, whatever the clock said: journals left by a clock
// that ran ahead (named by the old time-based scheme) stay older than every batch after them, and
// pruning never takes the newest.
TEST_F(JournalTest, NewestBatchIsTheLastOneWhateverTheClock) {
  Write("a", "a");
  ASSERT_EQ(Move({Path("a")}, {Path("b")}, FOF_MULTIDESTFILES | FOF_ALLOWUNDO).status, 0);
  const std::string first = shell::LastBatch()->journal;
  // As a batch under a clock a year ahead would have named its journal.
  const std::string ahead = shell::JournalFolder() + "/01829000000000000000-1.journal";
  fs::rename(first, ahead);
  for (std::size_t i = 0; i < shell::detail::kKeptJournals + 2; ++i) {
    const std::string from = i % 2 ? "a" : "b", to = i % 2 ? "b" : "a";
    ASSERT_EQ(Move({Path(from)}, {Path(to)}, FOF_MULTIDESTFILES | FOF_ALLOWUNDO).status, 0);
    ASSERT_NE(shell::LastBatch()->journal, ahead) << "batch " << i;
  }
  EXPECT_FALSE(fs::exists(ahead)) << "the oldest journal is the one pruned";
  EXPECT_EQ(Names(), std::vector<std::string>{"b"});
  ASSERT_EQ(shell::UndoLastBatch(), 0);
  EXPECT_EQ(Names(), std::vector<std::string>{"a"}) << "the last batch is the one undone";
}

TEST_F(JournalTest, RelativeNamesAreJournalledAsAbsolute) {
  Write("a", "a");
  const fs::path previous = fs::current_path();
  fs::current_path(dir_.path());
  const Result r = Move({"a"}, {"b"}, FOF_MULTIDESTFILES | FOF_ALLOWUNDO);
  fs::current_path("/");
  const int undo = shell::UndoLastBatch();
  fs::current_path(previous);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(undo, 0);
  EXPECT_EQ(Names(), std::vector<std::string>{"a"});
}

TEST_F(JournalTest, AFileThatMovesOnFromAnEarlierPairsTargetKeepsItsIdentityFarAlong) {
  // As a cycle goes: the first pair parks a file that the last pair moves on, many thousand pairs
  // later; the journal is written a part at a time.
  constexpr int kPairs = 40000;
  std::vector<std::string> sources{Path("a")}, targets{Path("parked")};
  Write("a", "a");
  for (int i = 1; i + 1 < kPairs; ++i) {
    const std::string name = std::to_string(i);
    Write(name, name);
    sources.push_back(Path(name));
    targets.push_back(Path("n" + name));
  }
  sources.push_back(Path("parked"));
  targets.push_back(Path("b"));
  ASSERT_EQ(Move(sources, targets, FOF_MULTIDESTFILES | FOF_ALLOWUNDO).status, 0);
  EXPECT_EQ(Read("b"), "a");

  shell::detail::JournalContents journal;
  ASSERT_EQ(shell::detail::ReadJournal(shell::LastBatch()->journal, &journal), 0);
  ASSERT_EQ(journal.size(), static_cast<std::size_t>(kPairs));
  EXPECT_TRUE(journal.file.front().known());
  EXPECT_EQ(journal.file.back(), journal.file.front());
  EXPECT_TRUE(journal.file[kPairs / 2].known());
  EXPECT_FALSE(journal.file[kPairs / 2] == journal.file.front());
}

// The identities that a spare core read ahead, in the order the caller gave the files, are those of
// the files each pair moves, in whatever order the pairs run.
TEST_F(JournalTest, IdentitiesReadAheadAreThoseOfTheFilesEachPairMoves) {
  constexpr int kFiles = 3000;
  std::vector<std::string> given, sources, targets;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = std::to_string(i);
    Write(name, name);
    given.push_back(Path(name));
  }
  for (int i = kFiles; i-- > 0;) {
    sources.push_back(given[static_cast<std::size_t>(i)]);
    targets.push_back(Path("n" + std::to_string(i)));
  }
  {
    const shell::IdentitiesAhead ahead(given.size(),
                                       [&](std::size_t i) { return std::string_view(given[i]); });
    // Time for the helper to read them all; a slower machine only has the journal read more.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(Move(sources, targets, FOF_MULTIDESTFILES | FOF_ALLOWUNDO).status, 0);
  }
  shell::detail::JournalContents journal;
  ASSERT_EQ(shell::detail::ReadJournal(shell::LastBatch()->journal, &journal), 0);
  ASSERT_EQ(journal.size(), static_cast<std::size_t>(kFiles));
  for (std::size_t i = 0; i < journal.size(); ++i) {
    ASSERT_TRUE(journal.file[i].known()) << i;
    ASSERT_EQ(journal.file[i], shell::detail::IdentityOf(targets[i].c_str())) << i;
  }
}

// A batch of kPairs renames run in a child process that is killed with SIGKILL after kKilledAt
// pairs, as a crash or a power cut would stop it.
class InterruptedBatchTest : public FileOperationTest {
 protected:
  static constexpr int kPairs = 20000;
  static constexpr std::size_t kKilledAt = 7000;

  static std::string Source(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "file %05d.dat", i);
    return name;
  }
  static std::string Target(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "renamed %05d.dat", i);
    return name;
  }

  void RunAndKill() {
    std::vector<std::string> sources, targets;
    for (int i = 0; i < kPairs; ++i) {
      Write(Source(i), Source(i));
      sources.push_back(Path(Source(i)));
      targets.push_back(Path(Target(i)));
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      struct Killing : shell::ScriptedUi {
        bool Step(std::size_t done, const std::string& current) override {
          if (done == kKilledAt) raise(SIGKILL);
          return true;
        }
      };
      shell::SetUi(std::make_shared<Killing>());
      Move(sources, targets, FOF_MULTIDESTFILES | FOF_ALLOWUNDO);
      _exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    const auto batch = shell::InterruptedBatch();
    ASSERT_TRUE(batch.has_value());
    EXPECT_EQ(batch->state, State::Interrupted);
    EXPECT_EQ(batch->pairs, static_cast<std::size_t>(kPairs));
    EXPECT_EQ(batch->done, kKilledAt);
  }

  // Every file is there once, under the name that name_of gives, with its own content.
  void ExpectAllNamed(std::string (*name_of)(int)) {
    const std::vector<std::string> names = Names();
    ASSERT_EQ(names.size(), static_cast<std::size_t>(kPairs));
    for (int i = 0; i < kPairs; ++i) {
      ASSERT_TRUE(std::binary_search(names.begin(), names.end(), name_of(i))) << name_of(i);
      ASSERT_EQ(Read(name_of(i)), Source(i));
    }
  }
};

TEST_F(InterruptedBatchTest, UndoRestoresEveryOriginalName) {
  RunAndKill();
  ASSERT_EQ(shell::UndoLastBatch(), 0);
  ExpectAllNamed(Source);
  EXPECT_TRUE(ui_->errors.empty());
  EXPECT_EQ(shell::LastBatch()->state, State::Undone);
  EXPECT_FALSE(shell::InterruptedBatch().has_value());
}

TEST_F(InterruptedBatchTest, FinishDoesTheRestAndCanThenBeUndone) {
  RunAndKill();
  ASSERT_EQ(shell::FinishInterruptedBatch(), 0);
  ExpectAllNamed(Target);
  const auto batch = shell::LastBatch();
  EXPECT_EQ(batch->state, State::Finished);
  EXPECT_EQ(batch->done, static_cast<std::size_t>(kPairs));
  EXPECT_EQ(shell::FinishInterruptedBatch(), 0);  // nothing left to finish

  ASSERT_EQ(shell::UndoLastBatch(), 0);
  ExpectAllNamed(Source);
  EXPECT_TRUE(ui_->errors.empty());
}

}  // namespace

namespace {

// Undos one after another go back through the kept batches, newest first, across folders.
TEST_F(JournalTest, UndosGoBackThroughTheBatchesNewestFirst) {
  testing_support::TempDir other;
  Write("a", "a");
  WriteFile(other / "o", "o");
  const int flags = FOF_MULTIDESTFILES | FOF_ALLOWUNDO;
  ASSERT_EQ(Move(Paths({"a"}), Paths({"b"}), flags).status, 0);
  ASSERT_EQ(Move(Paths({"b"}), Paths({"c"}), flags).status, 0);
  ASSERT_EQ(Move({other / "o"}, {other / "p"}, flags).status, 0);
  ASSERT_EQ(Move(Paths({"c"}), Paths({"d"}), flags).status, 0);

  const auto history = shell::BatchHistory();
  ASSERT_EQ(history.size(), 4u);
  EXPECT_EQ(history[0].first_source, Path("c"));
  EXPECT_EQ(history[0].first_target, Path("d"));
  EXPECT_EQ(history[1].first_target, other / "p");
  const struct {
    std::vector<std::string> here, there;
  } after_each_undo[] = {
      {{"c"}, {"p"}}, {{"c"}, {"o"}}, {{"b"}, {"o"}}, {{"a"}, {"o"}}, {{"a"}, {"o"}}};
  for (const auto& expected : after_each_undo) {
    EXPECT_EQ(shell::UndoLastBatch(), 0);
    EXPECT_EQ(Names(), expected.here);
    EXPECT_EQ(testing_support::ListFolder(other.str()), expected.there);
  }
  EXPECT_FALSE(shell::NextUndo().has_value());
  for (const auto& batch : shell::BatchHistory())
    EXPECT_EQ(batch.state, shell::BatchSummary::State::Undone);
}

// A batch that an undo could not finish stays next: nothing older is undone past it until the
// file is back and an undo finishes it.
TEST_F(JournalTest, APartlyUndoneBatchStopsTheStackUntilItIsFinished) {
  Write("a", "a");
  const int flags = FOF_MULTIDESTFILES | FOF_ALLOWUNDO;
  ASSERT_EQ(Move(Paths({"a"}), Paths({"b"}), flags).status, 0);
  Write("x", "x");
  Write("y", "y");
  ASSERT_EQ(Move(Paths({"x", "y"}), Paths({"x2", "y2"}), flags).status, 0);
  fs::rename(Path("y2"), Path("aside"));  // the user moved one file of the newer batch away

  EXPECT_NE(shell::UndoLastBatch(), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"aside", "b", "x"}));
  EXPECT_EQ(shell::NextUndo()->state, shell::BatchSummary::State::PartlyUndone);
  EXPECT_NE(shell::UndoLastBatch(), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"aside", "b", "x"})) << "the older batch waits";

  fs::rename(Path("aside"), Path("y2"));
  EXPECT_EQ(shell::UndoLastBatch(), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"b", "x", "y"}));
  EXPECT_EQ(shell::UndoLastBatch(), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "x", "y"}));
}

// Two undos started at once (two file-manager windows) take two batches, one after the other,
// never the same one twice.
TEST_F(JournalTest, TwoUndosAtOnceTakeOneBatchEach) {
  const int flags = FOF_MULTIDESTFILES | FOF_ALLOWUNDO;
  std::vector<std::string> sources, targets;
  for (int i = 0; i < 2000; ++i) {
    const std::string name = "f" + std::to_string(i);
    Write(name, name);
    sources.push_back(Path(name));
    targets.push_back(Path("g" + std::to_string(i)));
  }
  ASSERT_EQ(Move(sources, targets, flags).status, 0);
  std::vector<std::string> renamed;
  for (int i = 0; i < 2000; ++i) renamed.push_back(Path("h" + std::to_string(i)));
  ASSERT_EQ(Move(targets, renamed, flags).status, 0);

  std::vector<pid_t> undos;
  for (int i = 0; i < 2; ++i) {
    const pid_t pid = fork();
    if (pid == 0) _exit(shell::UndoLastBatch() == 0 ? 0 : 1);
    undos.push_back(pid);
  }
  for (const pid_t pid : undos) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<std::string> originals;
  for (const std::string& source : sources) originals.push_back(fs::path(source).filename());
  std::sort(originals.begin(), originals.end());
  EXPECT_EQ(Names(), originals);
  EXPECT_FALSE(shell::NextUndo().has_value());
}

}  // namespace

namespace {

// The trash entry that a batch's replaced file went to is put back only while it is that file's:
// after the trash was emptied and a stranger's file of the same name went in, undo leaves the
// stranger's file in the trash and says that the replaced one is gone.
TEST_F(JournalTest, UndoPutsBackOnlyTheBatchsOwnTrashEntry) {
  testing_support::TempDir elsewhere;
  Write("a", "a");
  Write("x", "old x");
  ui_->replace_answers = {Answer::Yes};
  ASSERT_EQ(Move(Paths({"a"}), Paths({"x"}), FOF_MULTIDESTFILES | FOF_ALLOWUNDO).status, 0);
  ASSERT_EQ(TrashFiles().size(), 1u);
  // The user empties the trash, then trashes another file named x from another folder.
  const std::string trash = shell::trash::HomeTrash();
  fs::remove_all(trash + "/files");
  fs::remove_all(trash + "/info");
  WriteFile(elsewhere / "x", "a stranger");
  shell::trash::Entry stranger;
  int left = 0;
  ASSERT_EQ(shell::trash::MoveToTrash(elsewhere / "x", &stranger, &left), 0);
  ASSERT_EQ(stranger.name, "x") << "the same entry name as the batch's";

  shell::UndoSummary summary;
  EXPECT_NE(shell::UndoLastBatch(&summary), 0);
  EXPECT_EQ(summary.left, 1u);
  EXPECT_EQ(Names(), std::vector<std::string>{"a"}) << "nothing put in x's place";
  EXPECT_EQ(Read("a"), "a");
  EXPECT_EQ(ReadFile(stranger.FilePath()), "a stranger")
      << "the stranger's file stays in the trash";
  EXPECT_TRUE(fs::exists(stranger.InfoPath()));
  EXPECT_FALSE(fs::exists(elsewhere / "x"));
}

}  // namespace
