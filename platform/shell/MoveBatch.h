// The insides of the shell file operation, shared by SHFileOperationA and the finishing of an
// interrupted batch.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/FileOperationUi.h"
#include "platform/shell/ShellApi.h"

namespace shell::detail {

class FolderHandles;
class JournalWriter;

// The pairs of one batch. Every name is a view of a null-terminated text (the caller's lists, the
// journal read back, or storage), so that the moves pass them to the system without copies.
struct BatchPlan {
  UINT operation = FO_MOVE;
  FILEOP_FLAGS flags = 0;
  std::vector<std::string_view> sources;
  std::vector<std::string_view> targets;  // one per source, or none: then into_folder
  std::string_view into_folder;           // each source goes there under its own name
  std::deque<std::string> storage;        // names the plan had to rewrite

  std::size_t size() const { return sources.size(); }
  // The target of pair i: a view of the plan's text, or of scratch where it had to be composed.
  std::string_view Target(std::size_t i, std::string& scratch) const;
};

// Reads the lists of an operation; ERROR_INVALID_PARAMETER when they do not make a batch.
int ParsePlan(const SHFILEOPSTRUCTA& operation, BatchPlan* plan);

struct RunResult {
  int status = 0;             // 0, or the code of the first failure, or ERROR_CANCELLED
  bool aborted = false;       // the user cancelled
  std::size_t processed = 0;  // pairs before this index were dealt with
};

// Runs the pairs i >= first with todo[i] (all when todo is empty), in order; progress goes to ui
// unless the plan's flags say FOF_SILENT. folders: those the journal was made with, if any.
RunResult RunPlan(const BatchPlan& plan, const std::vector<bool>& todo, std::size_t first,
                  FileOperationUi& ui, JournalWriter* journal, FolderHandles* folders = nullptr);

}  // namespace shell::detail
