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
#include <vector>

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

// A kept batch as a person is told of it. Read from each journal's first and last records, so
// that a history of hundreds of large batches is read at once.
struct BatchSummary {
  enum class State {
    Running,       // a process is working on it now
    Done,          // it ran to its end (possibly with failures or a cancel)
    CutOff,        // its process died before the end
    PartlyUndone,  // an undo left files; undoing again carries on
    Undone,
  };
  std::string journal;
  std::int64_t started = 0;  // seconds since 1970-01-01 UTC
  std::size_t files = 0;     // pairs in its plan
  std::size_t folders = 0;   // how many folders its files were in
  std::string first_source, first_target;  // its first pair
  State state = State::Done;
};
// The kept batches, newest first.
std::vector<BatchSummary> BatchHistory();
// The batch the next undo takes: the newest that is not undone; none when all are.
std::optional<BatchSummary> NextUndo();
// The last batch when its process died in the middle of it; none otherwise.
std::optional<BatchDescription> InterruptedBatch();

struct UndoSummary {
  std::size_t moved_back = 0;  // files this undo moved back to their names (a file parked in a
                               // cycle counts once)
  std::size_t left = 0;        // files of the batch it could not move back
};

// Undoes the batch that NextUndo names, so that undos one after another go back through the kept
// batches, newest first. A batch that an undo left partly undone stays the next one until it is
// all undone: nothing older is undone past it. Undos run one at a time, also from several
// processes: one waits for the other to end, then takes the batch that is next by then.
//
// Moves every file of that batch back to its original name, last move first, without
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
