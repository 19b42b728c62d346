// SHFileOperationA: moves, never replacing a name without consent.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/files/Paths.h"
#include "platform/shell/FileOperationJournal.h"
#include "platform/shell/FileOperationPreview.h"
#include "platform/shell/FileTransfer.h"
#include "platform/shell/JournalFile.h"
#include "platform/shell/MoveBatch.h"
#include "platform/shell/ShellApi.h"
#include "platform/shell/Trash.h"

namespace shell::detail {
namespace {

// "folder/" names the folder itself; without the slash its name part is not empty.
std::string_view WithoutTrailingSlash(std::string_view name, std::deque<std::string>& storage) {
  // A name without a trailing slash comes back as a view into the caller's list, with nothing
  // copied. "/" alone is kept as it is.
  if (name.size() <= 1 || name.back() != '/') return name;
  std::size_t end = name.size();
  while (end > 1 && name[end - 1] == '/') --end;
  // The shortened name needs its own null character, since Runner hands data() to system calls. A
  // deque leaves its elements in place as it grows, so views returned earlier stay valid. "a/b//"
  // gives "a/b", and "//" gives "/".
  storage.emplace_back(name.substr(0, end));
  return storage.back();
}

// The names of a list (each ended by a null character, one more null after the last), each
// without its trailing slashes. A name is taken whole, whatever bytes it holds. Sized once: a
// list may hold 100,000 names.
std::vector<std::string_view> ReadList(LPCSTR list, std::deque<std::string>& storage) {
  std::vector<std::string_view> names;
  if (!list) return names;
  std::size_t count = 0;
  for (const char* p = list; *p; p += std::strlen(p) + 1) ++count;
  names.reserve(count);
  for (const char* p = list; *p;) {
    const std::string_view name(p);
    names.push_back(WithoutTrailingSlash(name, storage));
    // Steps by the length before the slashes were cut. The length of the stored name would land
    // inside the same entry and read its slash as another name.
    p += name.size() + 1;
  }
  return names;
}

constexpr const char* kFolderMissing = "The target folder does not exist.";

// Carries out one plan, pair by pair. What must outlast a single pair lives here: the "to all"
// answers, the folders declined and the first error. The plan, the interface and the folder
// handles are held by reference and must outlive the Runner.
class Runner {
 public:
  Runner(const BatchPlan& plan, FileOperationUi& ui, JournalWriter* journal, FolderHandles& folders)
      : plan_(plan), ui_(ui), journal_(journal), folders_(folders) {}

  RunResult Run(const std::vector<bool>& todo, std::size_t first) {
    const bool silent = plan_.flags & FOF_SILENT;
    std::size_t total = 0;
    for (std::size_t i = first; i < plan_.size(); ++i) total += todo.empty() || todo[i];
    if (!silent) ui_.Begin(total);
    RunResult result;
    result.processed = first;
    std::string scratch, current;
    std::size_t count = 0;
    for (std::size_t i = first; i < plan_.size(); ++i) {
      if (!todo.empty() && !todo[i]) continue;
      const std::string_view source = plan_.sources[i];
      const Outcome outcome = Move(i, source, plan_.Target(i, scratch));
      result.processed = i + 1;
      // Written once the pair is settled. If the process dies before this, the pair lies beyond
      // the processed mark, and FinishInterruptedBatch looks at the file system to decide whether
      // it took place.
      if (journal_) journal_->Processed(i + 1);
      if (outcome == Outcome::Cancelled) {
        result.aborted = true;
        break;
      }
      ++count;
      if (!silent) {
        current.assign(source);  // reuses its buffer: no allocation per pair
        // A refusal here stops the batch after the current pair, which keeps its outcome; nothing
        // is rolled back.
        if (!ui_.Step(count, current)) {
          result.aborted = true;
          break;
        }
      }
    }
    if (!silent) ui_.End();
    // An earlier failure outranks the cancellation in the status, so a caller must read aborted to
    // learn that the batch was cut short.
    result.status = first_error_ ? first_error_ : (result.aborted ? ERROR_CANCELLED : 0);
    return result;
  }

 private:
  // Only Cancelled ends the batch; after Skipped or Failed, Run goes on with the next pair.
  enum class Outcome { Done, Skipped, Failed, Cancelled };

  // The one place that knows the operation: a copy would put its primitive here.
  int Transfer(std::string_view source, std::string_view target) {
    int source_left = 0;
    const int error = MoveNoReplace(source.data(), target.data(), &source_left);
    // The target is complete under its name: the pair is done, and the user learns what is left.
    if (source_left)
      Tell(source, target,
           "Moved, but the original could not be removed: " + ErrorText(source_left));
    return error;
  }

  Outcome Move(std::size_t i, std::string_view source, std::string_view target) {
    if (source == target) return Outcome::Done;  // nothing to do: not an error, no question
    // The common case costs one system call: no look-up before, none after, and bare names in
    // folders opened once.
    const FileAt from = folders_.Locate(source), to = folders_.Locate(target);
    const int error = RenameNoReplaceAt(from.dir, from.name, to.dir, to.name);
    return error ? Settle(i, source, target, error, true) : Outcome::Done;
  }

  // Turns an error number into an outcome, and is entered both after the first rename and after a
  // folder was made. The second entry passes false for may_make_folder, so a pair can ask for its
  // folder once and cannot loop.
  Outcome Settle(std::size_t i, std::string_view source, std::string_view target, int error,
                 bool may_make_folder) {
    // Must come before the other tests: the transfer between file systems may itself report a
    // taken name or a missing folder, and those results are then handled below like the rename's
    // own.
    if (error == EXDEV) error = Transfer(source, target);
    if (error == 0) return Outcome::Done;
    if (error == EEXIST || error == ENOTEMPTY) return Collision(i, source, target);
    // ENOENT does not tell which side is missing. If the source is there, it is the target's
    // folder.
    if (error == ENOENT && may_make_folder && Exists(source.data()))
      return MissingFolder(i, source, target);
    return Fail(i, source, target, error);
  }

  Outcome Collision(std::size_t i, std::string_view source, std::string_view target) {
    // Tested before any flag or question: here the file in the way is the source itself, and
    // Replace would send it to the trash.
    if (IsCaseChange(std::string(source), std::string(target))) {
      // One file under both names: a file system that ignores case, told a new case.
      if (renameat(AT_FDCWD, source.data(), AT_FDCWD, target.data()) == 0) return Outcome::Done;
      return Fail(i, source, target, errno);
    }
    // Takes precedence over the question and over an earlier "yes to all": with this flag, the
    // existing file stays where it is.
    if (plan_.flags & FOF_RENAMEONCOLLISION) return MoveToFreeName(i, source, target);
    // Yes stands when no question is needed. Even then the existing file goes through the trash in
    // Replace and is not overwritten.
    Answer answer = Answer::Yes;
    if (!replace_all_ && !(plan_.flags & FOF_NOCONFIRMATION))
      answer = ui_.ConfirmReplace(std::string(source), std::string(target));
    switch (answer) {
      case Answer::YesToAll:
        replace_all_ = true;
        [[fallthrough]];
      case Answer::Yes:
        return Replace(i, source, target);
      case Answer::No:
        if (journal_) journal_->Skipped(i);
        return Outcome::Skipped;
      case Answer::Cancel:
        break;
    }
    if (journal_) journal_->Skipped(i);
    return Outcome::Cancelled;
  }

  // The existing file goes to the trash (recorded before it goes), then the move takes its name.
  Outcome Replace(std::size_t i, std::string_view source, std::string_view target) {
    trash::Entry entry;
    int original_left = 0;
    // Reserving first fixes the entry's name, so the journal can hold it before the file leaves
    // its place. A crash between the two steps leaves a record without a file, which the undo
    // recognises.
    int error = trash::Reserve(std::string(target), &entry);
    if (!error) {
      if (journal_) journal_->Trashed(i, entry);
      error = trash::Commit(entry, &original_left);
    }
    if (error)
      return Failed(i, source, target, ErrorFromErrno(error),
                    "The existing file cannot be moved to the trash: " + ErrorText(error));
    if (original_left)  // the trash has a whole copy, but the rest of it is still in the way
      return Failed(i, source, target, ErrorFromErrno(original_left),
                    "The existing file was copied to the trash but cannot be removed: " +
                        ErrorText(original_left));
    // The name may have been taken again meanwhile. Such an error is not sent back to Settle, so
    // it brings no second question: the old file is restored and the pair fails.
    error = Transfer(source, target);
    if (error) {
      int trash_left = 0;
      // The old file is put back before the failure is reported. Trouble with the restore is told
      // separately and does not replace the error that made the move fail.
      const int restore_error = trash::Restore(entry, &trash_left);
      const Outcome outcome = Fail(i, source, target, error);
      if (restore_error)
        Tell(entry.FilePath(), target,
             "The replaced file cannot be put back and stays in the trash: " +
                 ErrorText(restore_error));
      else if (trash_left)
        Tell(entry.FilePath(), target,
             "The replaced file is back, but its copy in the trash could not be removed: " +
                 ErrorText(trash_left));
      return outcome;
    }
    return Outcome::Done;
  }

  Outcome MoveToFreeName(std::size_t i, std::string_view source, std::string_view target) {
    struct stat st;
    // lstat does not follow links, so a link to a folder counts as a file here.
    const bool is_folder = lstat(source.data(), &st) == 0 && S_ISDIR(st.st_mode);
    const std::string_view name = files::NamePart(target);
    // Keeps the folder part with its slash: "docs/a.txt" gives "docs/", and a bare "a.txt" gives
    // an empty prefix.
    const std::string_view prefix = target.substr(0, target.size() - name.size());
    std::string candidate;
    // The callback both tests a name and takes it. If another process grabs the name between
    // Exists and the transfer, that too comes out as EEXIST and not as a replaced file.
    const int error = TakeFreeName(name, is_folder, 2, [&](const std::string& free_name) {
      candidate.assign(prefix).append(free_name);
      if (Exists(candidate.c_str())) return EEXIST;
      // Recorded before the move, so that after a crash the journal already names the place where
      // the file may be.
      if (journal_) journal_->Renamed(i, candidate);
      return Transfer(source, candidate);
    });
    if (error == 0) return Outcome::Done;
    if (error == EEXIST)
      return Failed(i, source, target, ERROR_FILE_EXISTS, "No free name is left for the file.");
    return Fail(i, source, candidate, error);
  }

  Outcome MissingFolder(std::size_t i, std::string_view source, std::string_view target) {
    const std::string folder(FolderOf(target));
    if (!make_all_ && !(plan_.flags & (FOF_NOCONFIRMMKDIR | FOF_NOCONFIRMATION))) {
      // A folder once declined fails its later pairs without asking again. The refusal holds for
      // that exact folder name, while "yes to all" covers every folder still to come.
      if (std::find(declined_.begin(), declined_.end(), folder) != declined_.end())
        return Failed(i, source, target, ERROR_PATH_NOT_FOUND, kFolderMissing);
      switch (ui_.ConfirmMakeDir(folder)) {
        case Answer::YesToAll:
          make_all_ = true;
          break;
        case Answer::Yes:
          break;
        case Answer::No:
          declined_.push_back(folder);
          return Failed(i, source, target, ERROR_PATH_NOT_FOUND, kFolderMissing);
        case Answer::Cancel:
          if (journal_) journal_->Skipped(i);
          return Outcome::Cancelled;
      }
    }
    std::vector<std::string> created;
    const int error = MakeFolders(folder, &created);
    // Recorded before the error is looked at, so folders listed by a partly failed attempt are
    // known to the undo, which removes them again if they are empty.
    if (journal_)
      for (const std::string& made : created) journal_->MadeFolder(made);
    if (error)
      return Failed(i, source, target, ErrorFromErrno(error),
                    "The target folder cannot be created: " + ErrorText(error));
    return Settle(i, source, target, Transfer(source, target), false);
  }

  Outcome Fail(std::size_t i, std::string_view source, std::string_view target, int error) {
    LONG code = ErrorFromErrno(error);
    std::string message = ErrorText(error);
    // Splits ENOENT by looking again: source present means the target's folder is missing; source
    // and its folder both absent means a bad source path; otherwise the file alone is missing and
    // the general code and text stay.
    if (error == ENOENT) {
      if (Exists(source.data())) {
        code = ERROR_PATH_NOT_FOUND;
        message = kFolderMissing;
      } else if (!Exists(std::string(FolderOf(source)).c_str())) {
        code = ERROR_PATH_NOT_FOUND;
        message = "The folder of the file does not exist.";
      }
    }
    return Failed(i, source, target, code, message);
  }

  Outcome Failed(std::size_t i, std::string_view source, std::string_view target, LONG code,
                 const std::string& message) {
    if (journal_) journal_->Skipped(i);
    // The first failure decides the batch's status; later ones are still journalled and, unless
    // the flag forbids it, shown.
    if (!first_error_) first_error_ = code;
    if (!(plan_.flags & FOF_NOERRORUI))
      ui_.ReportError(std::string(source), std::string(target), message);
    return Outcome::Failed;
  }

  // A message that changes no pair's outcome (a warning, or more about a failure).
  void Tell(std::string_view source, std::string_view target, const std::string& message) {
    if (!(plan_.flags & FOF_NOERRORUI)) ui_.Warn(std::string(source), std::string(target), message);
  }

  const BatchPlan& plan_;
  FileOperationUi& ui_;
  JournalWriter* journal_;
  FolderHandles& folders_;
  bool replace_all_ = false;
  bool make_all_ = false;
  std::vector<std::string> declined_;  // folders the user chose not to make
  int first_error_ = 0;
};

}  // namespace

// The result points either into targets or into scratch, so with a common folder it is valid only
// until the next call with the same scratch. Folder "/b" and source "/a/x.txt" give "/b/x.txt".
std::string_view BatchPlan::Target(std::size_t i, std::string& scratch) const {
  if (!targets.empty()) return targets[i];
  scratch.assign(into_folder);
  // back() needs a non-empty folder, which ReadList ensures: it yields no empty names. The test
  // keeps the root "/" from becoming "//".
  if (scratch.back() != '/') scratch.push_back('/');
  scratch.append(files::NamePart(sources[i]));
  return scratch;
}

int ParsePlan(const SHFILEOPSTRUCTA& operation, BatchPlan* plan) {
  if (!operation.pFrom) return ERROR_INVALID_PARAMETER;
  plan->operation = operation.wFunc;
  plan->flags = operation.fFlags;
  // The views point into the caller's list or into the plan's storage, so both must stay unchanged
  // until the batch is over.
  plan->sources = ReadList(operation.pFrom, plan->storage);
  // An empty source list is a success with nothing to do, and is accepted before the targets are
  // looked at.
  if (plan->sources.empty()) return 0;
  std::vector<std::string_view> targets = ReadList(operation.pTo, plan->storage);
  const bool pairwise = operation.wFunc == FO_RENAME || (operation.fFlags & FOF_MULTIDESTFILES);
  if (operation.wFunc == FO_RENAME && plan->sources.size() != 1) return ERROR_INVALID_PARAMETER;
  if (pairwise) {
    if (targets.size() != plan->sources.size()) return ERROR_INVALID_PARAMETER;
    plan->targets = std::move(targets);
  } else {
    // Without pairwise targets the single name is taken as a folder, whether it exists or not:
    // moving "a" to "b" aims at "b/a". A null target list reads as empty and is refused here.
    if (targets.size() != 1) return ERROR_INVALID_PARAMETER;
    plan->into_folder = targets[0];
  }
  return 0;
}

RunResult RunPlan(const BatchPlan& plan, const std::vector<bool>& todo, std::size_t first,
                  FileOperationUi& ui, JournalWriter* journal, FolderHandles* folders) {
  // Used when the caller brings no handles; it lives until Run has returned.
  FolderHandles own;
  return Runner(plan, ui, journal, folders ? *folders : own).Run(todo, first);
}

}  // namespace shell::detail

namespace shell {
namespace {
PreviewSink* preview = nullptr;
}  // namespace

// Returns the previous sink so that a caller can put it back afterwards.
PreviewSink* SetPreview(PreviewSink* sink) { return std::exchange(preview, sink); }
}  // namespace shell

int SHFileOperationA(SHFILEOPSTRUCTA* operation) {
  using namespace shell::detail;
  if (!operation) return ERROR_INVALID_PARAMETER;
  // Cleared before the checks below, so a refused call leaves no stale results in the structure.
  operation->fAnyOperationsAborted = FALSE;
  operation->hNameMappings = nullptr;
  // Copy and delete would share the plan, the journal and the runner; only moves exist so far.
  if (operation->wFunc != FO_MOVE && operation->wFunc != FO_RENAME) return ERROR_INVALID_PARAMETER;
  BatchPlan plan;
  if (const int error = ParsePlan(*operation, &plan)) return error;
  if (plan.size() == 0) return 0;
  // With a sink set, the pairs are only listed: no file moves, no journal is written and no
  // question is asked.
  if (shell::preview) {
    std::string scratch;
    for (std::size_t i = 0; i < plan.size(); ++i)
      shell::preview->Move(plan.sources[i], plan.Target(i, scratch));
    return 0;
  }

  // The shared pointer keeps this interface alive up to EndBatch, even if another becomes current
  // meanwhile.
  const std::shared_ptr<shell::FileOperationUi> ui = shell::SharedCurrentUi();
  // The journal reads its files' identities in the folders that the moves then use.
  FolderHandles folders;
  std::unique_ptr<JournalWriter> journal;
  if (plan.flags & FOF_ALLOWUNDO) {
    if (const int error = JournalWriter::Create(plan, &journal, &folders)) {
      // Asked for undo, the batch does not start without its journal.
      if (!(plan.flags & FOF_NOERRORUI))
        ui->ReportError("", shell::JournalFolder(),
                        "The undo journal cannot be written: " + ErrorText(error));
      ui->EndBatch();
      return ErrorFromErrno(error);
    }
  }
  const RunResult result = RunPlan(plan, {}, 0, *ui, journal.get(), &folders);
  if (journal) journal->End(result.status, result.processed);
  // Closed before the interface hears of the end: UndoLastBatch opens the same journal, and
  // reports the batch as still running while it is held.
  journal.reset();
  ui->EndBatch();
  operation->fAnyOperationsAborted = result.aborted ? TRUE : FALSE;
  return result.status;
}
