// Undo of the shell file operation's batches (those run with FOF_ALLOWUNDO).
//
// Before its first move a batch writes its whole plan to a journal in
// $XDG_STATE_HOME/brindlework/fileops/ and syncs it; it then appends what it did, and holds a lock
// on the journal while it runs. A journal without an end record and without a process holding it
// belongs to a batch that was cut off (a crash, a kill); such a batch can still be undone, or
// finished. The last few journals are kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/shell/ShellApi.h"

namespace shell {

struct BatchDescription {
  enum class State {
    Running,      // a process is working on it now
    Finished,     // it ran to its end (possibly with failures or a cancel)
    Interrupted,  // its process died before the end: undo or finish it
    Undone,
  };
  std::string journal;  // the journal's file: one per batch
  UINT operation = FO_MOVE;
  FILEOP_FLAGS flags = 0;
  std::int64_t started = 0;  // seconds since 1970-01-01 UTC
  std::size_t pairs = 0;     // in the plan
  std::size_t done = 0;      // pairs whose move took place (an undone batch keeps its count)
  State state = State::Finished;
};

// The last batch that journalled, whatever its state; none when no batch has.
std::optional<BatchDescription> LastBatch();
// The last batch when its process died in the middle of it; none otherwise.
std::optional<BatchDescription> InterruptedBatch();

struct UndoSummary {
  std::size_t moved_back = 0;  // files this undo moved back to their names (a file parked in a
                               // cycle counts once)
  std::size_t left = 0;        // files of the batch it could not move back
};

// Moves every file of the last batch back to its original name, last move first, without
// replacing anything unasked (the user is asked through CurrentUi(), never about a file of the
// batch itself; a file replaced on the way goes to the trash), and puts back the files the batch
// had sent to the trash. Each file is found by its identity, so that a batch or an undo cut off
// anywhere is undone exactly. What cannot be restored (a file gone or changed since the batch) is
// reported and left alone, and the rest carries on; only when every file is back is the batch
// marked undone, so that a second call does nothing. Returns 0 (also when there is nothing to
// undo), ERROR_CANCELLED, ERROR_ACCESS_DENIED while the batch still runs, or the code of the first
// failure.
int UndoLastBatch(UndoSummary* summary = nullptr);

// Does the pairs that an interrupted last batch had not done yet, with the flags it was started
// with, and closes its journal. Returns 0 (also when there is nothing to finish) or as
// SHFileOperationA would.
int FinishInterruptedBatch();

// Where the journals are.
std::string JournalFolder();

}  // namespace shell
