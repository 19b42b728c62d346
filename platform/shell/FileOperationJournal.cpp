#include "platform/shell/FileOperationJournal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <unordered_set>

#include "platform/shell/FileOperationUi.h"
#include "platform/shell/FileTransfer.h"
#include "platform/shell/JournalFile.h"
#include "platform/shell/MoveBatch.h"
#include "platform/shell/Trash.h"

namespace shell {
namespace {

using namespace detail;

// The newest journal with a complete plan: one cut off while writing its plan moved nothing.
bool ReadNewest(JournalContents* out) {
  const std::vector<std::string> files = JournalFiles();
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    JournalContents journal;
    if (ReadJournal(*it, &journal) == 0 && journal.plan_complete) {
      *out = std::move(journal);
      return true;
    }
  }
  return false;
}

BatchDescription Describe(const JournalContents& journal) {
  BatchDescription batch;
  batch.journal = journal.path;
  batch.operation = journal.operation;
  batch.flags = journal.flags;
  batch.started = journal.started;
  batch.pairs = journal.size();
  const bool held = !journal.ended && !journal.undone && IsHeld(journal.path);
  if (journal.undone) {
    batch.state = BatchDescription::State::Undone;
  } else if (journal.ended) {
    batch.state = BatchDescription::State::Finished;
  } else {
    batch.state = held ? BatchDescription::State::Running : BatchDescription::State::Interrupted;
  }
  if (batch.state == BatchDescription::State::Interrupted ||
      batch.state == BatchDescription::State::Finished) {
    const BatchNow now = LocateFiles(journal);
    batch.done =
        static_cast<std::size_t>(std::count(now.pair.begin(), now.pair.end(), PairNow::Done));
  } else {
    // Running or undone: what the records tell, without judging the file system.
    for (std::size_t i = 0; i < journal.size(); ++i) {
      const auto state = journal.state[i];
      batch.done += state == JournalContents::PairState::Done ||
                    (state == JournalContents::PairState::Unknown && i < journal.processed);
    }
  }
  return batch;
}

// Moves a batch's files back, last pair first.
class Undoer {
 public:
  Undoer(const JournalContents& journal, FileOperationUi& ui) : journal_(journal), ui_(ui) {}

  int Run(UndoSummary* summary) {
    const BatchNow now = LocateFiles(journal_);
    for (const FileId& file : journal_.file)
      if (file.known()) batch_files_.insert(file);
    // The trash records by pair, in the order they were written.
    std::vector<const std::pair<std::size_t, JournalContents::Trashed>*> trashed;
    for (const auto& record : journal_.trashed) trashed.push_back(&record);
    std::stable_sort(trashed.begin(), trashed.end(),
                     [](const auto* a, const auto* b) { return a->first < b->first; });
    std::vector<bool> has_trash(journal_.size(), false);
    for (const auto* record : trashed) has_trash[record->first] = true;
    const auto moves = [&](std::size_t i) {
      return now.pair[i] == PairNow::Done && journal_.Source(i) != journal_.ActualTarget(i);
    };
    std::size_t total = 0;
    for (std::size_t i = 0; i < journal_.size(); ++i) total += has_trash[i] || moves(i);

    // Per file (the first pair of its way): whether it moved back, whether it was left.
    std::vector<bool> moved(journal_.size(), false), left(journal_.size(), false);
    ui_.Begin(total);
    bool cancelled = false;
    std::size_t count = 0;
    std::string current;
    for (std::size_t i = journal_.size(); i-- > 0 && !cancelled;) {
      const std::string_view source = journal_.Source(i);
      const std::string_view target = journal_.ActualTarget(i);
      const bool replaced = !trashed.empty() && trashed.back()->first == i;
      if (now.pair[i] == PairNow::Lost) {
        Report(target, source, ERROR_FILE_NOT_FOUND,
               "The file is gone or was changed since the batch: it is left as it is.");
        left[now.way[i]] = true;
      }
      if (!moves(i) && !replaced) continue;
      if (moves(i)) {
        const Outcome outcome = MoveBack(target, source, journal_.file[i]);
        cancelled = outcome == Outcome::Cancelled;
        (outcome == Outcome::Moved ? moved : left)[now.way[i]] = true;
      }
      // What the pair had replaced comes back under the name the pair has just given up.
      while (!cancelled && !trashed.empty() && trashed.back()->first == i) {
        cancelled = !RestoreFromTrash(trashed.back()->second);
        trashed.pop_back();
      }
      current.assign(source);
      if (!cancelled && !ui_.Step(++count, current)) cancelled = true;
    }
    ui_.End();
    if (summary) {
      for (std::size_t i = 0; i < journal_.size(); ++i) {
        summary->left += left[i];
        summary->moved_back += moved[i] && !left[i];
      }
      summary->left += trash_left_;
    }
    if (cancelled) return ERROR_CANCELLED;
    // Folders the batch made go again when nothing else came to live in them.
    for (auto it = journal_.made_folders.rbegin(); it != journal_.made_folders.rend(); ++it)
      rmdir(it->c_str());
    return first_error_;
  }

 private:
  enum class Outcome { Moved, Left, Cancelled };

  Outcome MoveBack(std::string_view from, std::string_view to, const FileId& file) {
    int source_left = 0;
    int error = MoveNoReplace(from.data(), to.data(), &source_left);
    if (error == ENOENT && Exists(from.data())) {
      // The folder it came from is gone: make it again.
      error = MakeFolders(std::string(FolderOf(to)), nullptr);
      if (!error) error = MoveNoReplace(from.data(), to.data(), &source_left);
    }
    if (error == EEXIST || error == ENOTEMPTY) {
      // Another file of the batch in the way means the batch's files are not where its journal
      // says: no question could make that right, and no file of the batch ever goes to the trash.
      const FileId in_the_way = IdentityOf(to.data());
      if (in_the_way.known() && in_the_way != file && batch_files_.count(in_the_way)) {
        Report(from, to, ERROR_FILE_EXISTS,
               "Another file of the batch holds its name: it is left as it is.");
        return Outcome::Left;
      }
      return Replace(from, to);
    }
    if (error) {
      Report(from, to, ErrorFromErrno(error),
             error == ENOENT ? "The file is gone: it cannot be moved back." : ErrorText(error));
      return Outcome::Left;
    }
    TellLeftover(from, to, source_left);
    return Outcome::Moved;
  }

  bool RestoreFromTrash(const JournalContents::Trashed& trashed) {
    const trash::Entry& entry = trashed.entry;
    const std::string file = entry.FilePath();
    trash::Entry recorded;
    if (trashed.info.known() && Exists(file.c_str()) &&
        (IdentityOf(entry.InfoPath().c_str()) != trashed.info ||
         !trash::ReadInfo(entry.folder, entry.name, &recorded) ||
         recorded.original != entry.original)) {
      // The trash was emptied since, and another file went in under the entry's name: it is
      // someone else's, and stays where it is.
      Report(file, entry.original, ERROR_FILE_NOT_FOUND,
             "The replaced file is no longer in the trash: the entry of that name is another "
             "file's, and stays in the trash.");
      ++trash_left_;
      return true;
    }
    if (!Exists(file.c_str())) {
      // A reservation whose file never went in (a crash in between), or a replace that was taken
      // back at once: the file is where it was.
      if (Exists(entry.original.c_str()) || Exists(entry.InfoPath().c_str())) {
        trash::Forget(entry);
        return true;
      }
      Report(file, entry.original, ERROR_FILE_NOT_FOUND,
             "The replaced file is no longer in the trash.");
      ++trash_left_;
      return true;
    }
    int trash_left = 0;
    const int error = trash::Restore(entry, &trash_left);
    TellTrashLeftover(entry, trash_left);
    if (error == EEXIST || error == ENOTEMPTY) {
      if (Replace(file, entry.original) == Outcome::Cancelled) return false;
      // Still in the trash (the user kept what was in the way): it keeps its .trashinfo.
      if (!Exists(file.c_str())) trash::Forget(entry);
      return true;
    }
    if (error) Report(file, entry.original, ErrorFromErrno(error), ErrorText(error));
    return true;
  }

  // to is taken by a file that came after the batch: it goes to the trash if the user agrees.
  Outcome Replace(std::string_view from, std::string_view to) {
    if (IsCaseChange(std::string(from), std::string(to))) {
      // One file under both names: a file system that ignores case, given back the old case.
      if (renameat(AT_FDCWD, from.data(), AT_FDCWD, to.data()) == 0) return Outcome::Moved;
      Report(from, to, ErrorFromErrno(errno), ErrorText(errno));
      return Outcome::Left;
    }
    Answer answer =
        replace_all_ ? Answer::Yes : ui_.ConfirmReplace(std::string(from), std::string(to));
    if (answer == Answer::Cancel) return Outcome::Cancelled;
    if (answer == Answer::No) {
      // The user keeps the newcomer: not a failure to tell of, but the batch is not all undone.
      if (!first_error_) first_error_ = ERROR_FILE_EXISTS;
      return Outcome::Left;
    }
    if (answer == Answer::YesToAll) replace_all_ = true;
    trash::Entry entry;
    int original_left = 0;
    int error = trash::MoveToTrash(std::string(to), &entry, &original_left);
    if (error) {
      Report(from, to, ErrorFromErrno(error),
             "The file in the way cannot be moved to the trash: " + ErrorText(error));
      return Outcome::Left;
    }
    if (original_left) {  // the trash has a whole copy, but the rest of it is still in the way
      Report(from, to, ErrorFromErrno(original_left),
             "The file in the way was copied to the trash but cannot be removed: " +
                 ErrorText(original_left));
      return Outcome::Left;
    }
    int source_left = 0;
    error = MoveNoReplace(from.data(), to.data(), &source_left);
    if (error) {
      Report(from, to, ErrorFromErrno(error), ErrorText(error));
      int trash_left = 0;
      if (const int restore_error = trash::Restore(entry, &trash_left))
        Report(entry.FilePath(), to, ErrorFromErrno(restore_error),
               "The file in the way cannot be put back and stays in the trash: " +
                   ErrorText(restore_error));
      TellTrashLeftover(entry, trash_left);
      return Outcome::Left;
    }
    TellLeftover(from, to, source_left);
    return Outcome::Moved;
  }

  void Report(std::string_view from, std::string_view to, LONG code, const std::string& message) {
    if (!first_error_) first_error_ = code;
    ui_.ReportError(std::string(from), std::string(to), message);
  }

  // A move that is done all the same: the user learns what is left, and it counts as no failure.
  void TellLeftover(std::string_view from, std::string_view to, int source_left) {
    if (source_left)
      ui_.Warn(
          std::string(from), std::string(to),
          "Moved back, but the copy it came from could not be removed: " + ErrorText(source_left));
  }
  void TellTrashLeftover(const trash::Entry& entry, int trash_left) {
    if (trash_left)
      ui_.Warn(
          entry.FilePath(), entry.original,
          "Put back, but its copy in the trash could not be removed: " + ErrorText(trash_left));
  }

  const JournalContents& journal_;
  FileOperationUi& ui_;
  std::unordered_set<FileId, FileIdHash> batch_files_;
  bool replace_all_ = false;
  int first_error_ = 0;
  std::size_t trash_left_ = 0;  // replaced files that could not be put back
};

// Opens the newest journal for more records and reads it again under its lock.
int OpenNewest(JournalContents* journal, std::unique_ptr<JournalWriter>* writer) {
  if (!ReadNewest(journal)) return ENOENT;
  if (const int error = JournalWriter::Open(journal->path, writer)) return error;
  return ReadJournal(journal->path, journal);
}

BatchSummary Summarize(const JournalContents& journal) {
  BatchSummary batch;
  batch.journal = journal.path;
  batch.started = journal.started;
  batch.files = journal.planned;
  batch.folders = journal.folders;
  batch.first_source = journal.first_source;
  batch.first_target = journal.first_target;
  using State = BatchSummary::State;
  if (journal.undone)
    batch.state = State::Undone;
  else if (journal.partly_undone)
    batch.state = State::PartlyUndone;
  else if (journal.ended)
    batch.state = State::Done;
  else
    batch.state = IsHeld(journal.path) ? State::Running : State::CutOff;
  return batch;
}

// Held while an undo runs, so that two never take the same batch or undo two out of order.
class UndoLock {
 public:
  UndoLock() {
    const std::string folder = JournalFolder();
    if (MakeFolders(folder, nullptr) != 0) return;
    fd_ = open((folder + "/undo.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~UndoLock() {
    if (fd_ >= 0) close(fd_);
  }
  UndoLock(const UndoLock&) = delete;
  UndoLock& operator=(const UndoLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

std::vector<BatchSummary> BatchHistory() {
  std::vector<BatchSummary> history;
  const std::vector<std::string> files = JournalFiles();
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    JournalContents journal;
    if (ReadJournalSummary(*it, &journal) == 0 && journal.plan_complete)
      history.push_back(Summarize(journal));
  }
  return history;
}

std::optional<BatchSummary> NextUndo() {
  const std::vector<std::string> files = JournalFiles();
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    JournalContents journal;
    if (ReadJournalSummary(*it, &journal) != 0 || !journal.plan_complete) continue;
    if (!journal.undone) return Summarize(journal);
  }
  return std::nullopt;
}

std::optional<BatchDescription> LastBatch() {
  JournalContents journal;
  if (!ReadNewest(&journal)) return std::nullopt;
  return Describe(journal);
}

std::optional<BatchDescription> InterruptedBatch() {
  std::optional<BatchDescription> batch = LastBatch();
  if (batch && batch->state != BatchDescription::State::Interrupted) batch.reset();
  return batch;
}

int UndoLastBatch(UndoSummary* summary) {
  const std::shared_ptr<FileOperationUi> ui = SharedCurrentUi();
  const UndoLock one_at_a_time;
  const std::optional<BatchSummary> next = NextUndo();
  if (!next) return 0;
  JournalContents journal;
  journal.path = next->journal;
  std::unique_ptr<JournalWriter> writer;
  int error = JournalWriter::Open(journal.path, &writer);
  if (!error) error = ReadJournal(journal.path, &journal);
  if (error) {
    const bool running = error == EWOULDBLOCK;
    ui->ReportError("", journal.path,
                    running ? "The batch is still running: it can be undone when it is over."
                            : "The undo journal cannot be read: " + ErrorText(error));
    ui->EndBatch();
    return running ? ERROR_ACCESS_DENIED : ErrorFromErrno(error);
  }
  if (journal.undone) return 0;
  const int status = Undoer(journal, *ui).Run(summary);
  // An undo that left a file stays open: the next one carries on where it stopped, and no older
  // batch is undone before.
  if (status == 0)
    writer->Undone(status);
  else if (status != ERROR_CANCELLED)
    writer->PartlyUndone(status);
  writer.reset();
  ui->EndBatch();
  return status;
}

int FinishInterruptedBatch() {
  JournalContents journal;
  std::unique_ptr<JournalWriter> writer;
  if (OpenNewest(&journal, &writer) != 0) return 0;  // none, or its process still runs it
  if (journal.ended || journal.undone) return 0;

  // The pairs the file system shows done are recorded as such, so that from here on the records
  // alone tell which pairs took place. A file gone or changed since is not looked for again.
  const BatchNow now = LocateFiles(journal);
  std::vector<bool> todo(journal.size(), false);
  for (std::size_t i = journal.processed; i < journal.size(); ++i) {
    if (journal.state[i] != JournalContents::PairState::Unknown) continue;
    if (now.pair[i] == PairNow::Done)
      writer->Settled(i);
    else if (now.pair[i] == PairNow::NotDone)
      todo[i] = true;
  }
  BatchPlan plan;
  plan.operation = journal.operation;
  plan.flags = journal.flags;
  plan.sources.reserve(journal.size());
  plan.targets.reserve(journal.size());
  for (std::size_t i = 0; i < journal.size(); ++i) {
    plan.sources.push_back(journal.Source(i));
    plan.targets.push_back(journal.Target(i));
  }
  const std::shared_ptr<FileOperationUi> ui = SharedCurrentUi();
  const RunResult result = RunPlan(plan, todo, journal.processed, *ui, writer.get());
  writer->End(result.status, result.processed);
  writer.reset();
  ui->EndBatch();
  return result.status;
}

}  // namespace shell
