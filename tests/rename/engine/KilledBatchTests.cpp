// Rename batches and their undos stopped at every rename, as a kill stops them, then undone: every
// file ends under its own name with its own content, nothing is asked, nothing else is left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/shell/FileOperationJournal.h"
#include "platform/shell/FileTransfer.h"
#include "platform/shell/Trash.h"
#include "rename/engine/Procs.h"
#include "tests/rename/engine/EngineFixture.h"

namespace {

using State = shell::BatchDescription::State;
using testing_support::ReadFile;

struct Shape {
  const char* what;
  std::vector<std::string> files;
  const char* generic_name;
  int digits;
};

std::vector<std::string> Numbered(const char* prefix, int first, int last) {
  std::vector<std::string> names;
  for (int n = first; n <= last; ++n) names.push_back(prefix + std::to_string(n) + ".txt");
  return names;
}

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Shapes of batches whose targets are free, or taken by the next file of the batch, or by a file
// that takes another's name in turn.
const Shape kShapes[] = {
    {"plain", {"a.txt", "b.txt", "c.txt", "d.txt"}, "New name", 3},
    {"chain", {"a.txt", "New name 001.txt", "New name 002.txt"}, "New name", 3},
    {"cycle of two beside plain files",
     Joined(Numbered("a", 1, 8), {"New name 9.txt", "New name 10.txt"}), "New name", 1},
    {"cycle of nine", Numbered("N ", 1, 10), "N", 1},
};

// The hook that stops the process: at the kill_at-th rename, before it or right after it.
int kill_at = 0;
bool kill_after = false;
int renames_seen = 0;
void KillingHook(bool renamed) {
  if (renamed == kill_after && ++renames_seen == kill_at) raise(SIGKILL);
}
void CountingHook(bool renamed) { renames_seen += !renamed; }

class KilledBatchTest : public EngineTest {
 protected:
  void TearDown() override {
    shell::detail::SetRenameHook(nullptr);
    EngineTest::TearDown();
  }

  // A fresh folder holding the shape's files, each with its name as content.
  void Fresh(const Shape& shape) {
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
      std::filesystem::remove_all(entry.path());
    std::filesystem::remove_all(shell::JournalFolder());
    std::filesystem::remove_all(shell::trash::HomeTrash());
    batch_ = Files(shape.files);
    *ui_ = shell::ScriptedUi();
  }

  void Rename(const Shape& shape) { RenameFiles(batch_, shape.generic_name, " ", shape.digits); }

  // Runs body in a child process with the killing hook; the child must die of the kill.
  void RunKilled(int at, bool after, const std::function<void()>& body) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      kill_at = at;
      kill_after = after;
      renames_seen = 0;
      shell::detail::SetRenameHook(KillingHook);
      body();
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "not killed";
  }

  // Renames the whole batch, counting its renames.
  int CountRenames(const std::function<void()>& body) {
    renames_seen = 0;
    shell::detail::SetRenameHook(CountingHook);
    body();
    shell::detail::SetRenameHook(nullptr);
    return renames_seen;
  }

  void UndoAndExpectOriginals(const Shape& shape) {
    shell::UndoSummary summary;
    EXPECT_EQ(shell::UndoLastBatch(&summary), 0);
    EXPECT_EQ(summary.left, 0u);
    std::vector<std::string> originals = shape.files;
    std::sort(originals.begin(), originals.end());
    EXPECT_EQ(Names(), originals) << "a name is missing or left over";
    for (const std::string& name : shape.files) EXPECT_EQ(ReadFile(Path(name)), name) << name;
    EXPECT_TRUE(ui_->replace_questions.empty());
    EXPECT_TRUE(ui_->errors.empty()) << ui_->errors[0].source << ": " << ui_->errors[0].message;
    EXPECT_FALSE(std::filesystem::exists(shell::trash::HomeTrash() + "/files") &&
                 !std::filesystem::is_empty(shell::trash::HomeTrash() + "/files"))
        << "something went to the trash";
    EXPECT_EQ(shell::LastBatch()->state, State::Undone);
  }

  vcl::TStringList batch_;
};

TEST_F(KilledBatchTest, BatchKilledAtAnyRenameIsUndoneExactly) {
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.what);
    Fresh(shape);
    const int renames = CountRenames([&] { Rename(shape); });
    for (int at = 1; at <= renames; ++at) {
      for (const bool after : {false, true}) {
        SCOPED_TRACE(std::string(after ? "killed after rename " : "killed before rename ") +
                     std::to_string(at));
        Fresh(shape);
        RunKilled(at, after, [&] { Rename(shape); });
        ASSERT_TRUE(shell::InterruptedBatch().has_value());
        UndoAndExpectOriginals(shape);
        if (HasFailure()) return;
      }
    }
  }
}

TEST_F(KilledBatchTest, UndoKilledAtAnyRenameIsFinishedByTheNextUndo) {
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.what);
    Fresh(shape);
    Rename(shape);
    const int renames = CountRenames([] { shell::UndoLastBatch(); });
    for (int at = 1; at <= renames; ++at) {
      for (const bool after : {false, true}) {
        SCOPED_TRACE(std::string(after ? "killed after rename " : "killed before rename ") +
                     std::to_string(at));
        Fresh(shape);
        Rename(shape);
        RunKilled(at, after, [] { shell::UndoLastBatch(); });
        UndoAndExpectOriginals(shape);
        if (HasFailure()) return;
      }
    }
  }
}

TEST_F(KilledBatchTest, ShapesMoveAsTheirNamesSay) {
  // The shapes above are only worth their names if the engine moves them so: a cycle goes
  // through a temporary name (one rename more than files), the others do not.
  const int extra_renames[] = {0, 0, 1, 1};
  for (std::size_t s = 0; s < std::size(kShapes); ++s) {
    const Shape& shape = kShapes[s];
    SCOPED_TRACE(shape.what);
    Fresh(shape);
    const std::vector<std::string> before = Names();
    const int renames = CountRenames([&] { Rename(shape); });
    std::size_t moved = 0;
    for (const std::string& name : shape.files)
      moved += !std::filesystem::exists(Path(name)) || ReadFile(Path(name)) != name;
    EXPECT_EQ(renames, static_cast<int>(moved) + extra_renames[s]);

    // Undo counts files, not renames: a file parked on the way counts once.
    shell::UndoSummary summary;
    ASSERT_EQ(shell::UndoLastBatch(&summary), 0);
    EXPECT_EQ(summary.moved_back, moved);
    EXPECT_EQ(Names(), before);
  }
}

}  // namespace
