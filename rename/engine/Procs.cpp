#include "rename/engine/Procs.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "platform/files/FileQuery.h"
#include "platform/files/Paths.h"
#include "platform/shell/FileOperationUi.h"
#include "platform/text/Utf8.h"
#include "rename/engine/Brindlework_ShellRoutines.h"
#include "rename/engine/Settings.h"

namespace {

constexpr int kMaxNameLength = 255;

using files::ExtensionPart;
using files::FolderPart;

std::uint64_t FoldedHash(std::string_view s) { return std::hash<std::string>{}(text::FoldCase(s)); }

// Finds free numbered names for the files of one batch. Each folder is read once and each batch
// entry hashed once, so a batch of n files in a folder holding m numbered names costs about n + m
// look-ups in memory, whatever the size of the folder.
class FreeNameFinder {
 public:
  explicit FreeNameFinder(const vcl::TStringList& batch) : batch_(batch) {
    hashes_.reserve(static_cast<std::size_t>(batch.Count()));
    for (int i = 0; i < batch.Count(); ++i) hashes_.push_back({FoldedHash(batch[i]), i});
    std::sort(hashes_.begin(), hashes_.end());
  }

  std::string Find(const std::string& file_name, const std::string& generic_name, int& counter,
                   int digits, const std::string& divider) {
    const std::string folder(FolderPart(file_name));
    const std::string templ = folder + generic_name + std::string(ExtensionPart(file_name));
    for (std::int64_t n = counter; n <= kLastCounter; ++n) {
      std::string candidate = BuildNumberedName(templ, static_cast<int>(n), digits, divider);
      const std::string_view candidate_folder = FolderPart(candidate);
      // A file there with this base name and any extension takes the number; folders never do.
      const files::FolderSnapshot::Match match =
          folders_.Folder(FolderPath(candidate_folder)).FindBaseName(ExtractBaseName(candidate));
      if (!match.any_file || InBatch(candidate)) {
        counter = static_cast<int>(n);
        return candidate;
      }
    }
    counter = INT_MAX;
    return "";
  }

 private:
  static std::string FolderPath(std::string_view folder_with_slash) {
    if (folder_with_slash.empty()) return ".";
    if (folder_with_slash == "/") return "/";
    return std::string(folder_with_slash.substr(0, folder_with_slash.size() - 1));
  }

  bool InBatch(const std::string& candidate) const {
    const std::uint64_t hash = FoldedHash(candidate);
    auto it =
        std::lower_bound(hashes_.begin(), hashes_.end(), std::pair<std::uint64_t, int>{hash, 0});
    for (; it != hashes_.end() && it->first == hash; ++it)
      if (text::EqualsIgnoreCase(batch_[it->second], candidate)) return true;
    return false;
  }

  const vcl::TStringList& batch_;
  std::vector<std::pair<std::uint64_t, int>> hashes_;
  files::FolderCache folders_;
};

// A batch cancelled or failing in the middle of a cycle leaves a file under its hidden temporary
// name. It goes back to its own name, or, when another file of the batch has taken that name, to a
// free name beside it: never replacing anything, never hidden.
void UnparkLeftovers(const std::vector<procs::Move>& parked) {
  vcl::TStringList from, to;
  for (const procs::Move& move : parked) {
    if (GetFileAttributesA(move.target.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    from.Add(move.target);
    to.Add(move.source);
  }
  if (from.Count() > 0)
    ShellMoveFiles(std::move(from), std::move(to), /*NoConfirmation=*/false,
                   /*ConfirmMakeDir=*/false, /*AllowUndo=*/false, /*ShowProgress=*/false,
                   /*RenameOnCollision=*/true);
}

// Hands the moves to the shell file operation as one batch, in an order that never offers a file of
// the batch for replacement.
void MoveBatch(std::vector<procs::Move> moves) {
  vcl::TStringList sources, targets;
  std::vector<procs::Move> parked;
  {
    std::vector<procs::Move> ordered =
        procs::OrderMoves(procs::DropSharedTargets(std::move(moves)), &parked);
    sources.Reserve(ordered.size());
    targets.Reserve(ordered.size());
    for (procs::Move& move : ordered) {
      sources.Add(std::move(move.source));
      targets.Add(std::move(move.target));
    }
  }  // the moves' own storage goes before the file operation needs memory
  ShellMoveFiles(std::move(sources), std::move(targets), /*NoConfirmation=*/false,
                 /*ConfirmMakeDir=*/false, /*AllowUndo=*/true, /*ShowProgress=*/true,
                 /*RenameOnCollision=*/false);
  UnparkLeftovers(parked);
}

// A rename never moves a file to another folder: a "/" in a stored name or extension would.
bool StaysInFolder(const std::string& source, const std::string& target) {
  if (FolderPart(source) == FolderPart(target)) return true;
  shell::CurrentUi().ReportError(source, target,
                                 "The new name holds a \"/\", which a file name cannot hold.");
  return false;
}

}  // namespace

std::string BuildNumberedName(const std::string& Template, int Number, int Digits,
                              const std::string& Divider) {
  std::string counter = std::to_string(Number);
  // No file name holds more than 255 bytes: a larger stored width must not ask for gigabytes.
  const std::size_t width = static_cast<std::size_t>(std::clamp(Digits, 0, kMaxNameLength));
  if (counter.size() < width) counter.insert(0, width - counter.size(), '0');
  const std::string_view folder = FolderPart(Template), extension = ExtensionPart(Template);
  const std::string base = ExtractBaseName(Template);
  // Sized once: a batch holds one such name per file, and grown strings would waste half.
  std::string name;
  name.reserve(folder.size() + base.size() + Divider.size() + counter.size() + extension.size());
  name.append(folder).append(base).append(Divider).append(counter).append(extension);
  return name;
}

std::string FindFreeName(const std::string& FileName, const std::string& GenericName, int& Counter,
                         int Digits, const std::string& Divider, const vcl::TStringList& Batch) {
  return FreeNameFinder(Batch).Find(FileName, GenericName, Counter, Digits, Divider);
}

void RenameFiles(const vcl::TStringList& Batch, const std::string& GenericName,
                 const std::string& Divider, int Digits) {
  std::vector<procs::Move> moves;
  moves.reserve(static_cast<std::size_t>(Batch.Count()));
  {
    // The finder's folder snapshots go before the moves, which need the memory.
    FreeNameFinder finder(Batch);
    int counter = 1;
    for (const std::string& entry : Batch) {
      std::string target = finder.Find(entry, GenericName, counter, Digits, Divider);
      if (counter < INT_MAX) ++counter;
      if (target.empty()) {
        // Every number up to the last one is taken: the file stays where it is.
        shell::CurrentUi().ReportError(entry, "", "No free number is left for a new name.");
        continue;
      }
      if (target == entry || !StaysInFolder(entry, target)) continue;
      moves.push_back({entry, std::move(target)});
    }
  }
  if (!moves.empty()) MoveBatch(std::move(moves));
}

void ChangeExtensions(const vcl::TStringList& Batch, const std::string& NewExtension) {
  std::vector<procs::Move> moves;
  moves.reserve(static_cast<std::size_t>(Batch.Count()));
  for (const std::string& entry : Batch) {
    const std::string_view extension = ExtensionPart(entry);
    std::string target = entry.substr(0, entry.size() - extension.size()) + "." + NewExtension;
    if (!StaysInFolder(entry, target)) continue;
    moves.push_back({entry, std::move(target)});
  }
  if (!moves.empty()) MoveBatch(std::move(moves));
}

void RemoveFolders(vcl::TStringList& Batch) {
  for (int i = Batch.Count() - 1; i >= 0; --i) {
    const DWORD attributes = GetFileAttributesA(Batch[i].c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      Batch.Delete(i);
  }
}

std::string ReadGenericName() { return settings::kGenericName.Read(); }

std::string ReadDivider() {
  if (!settings::kUseDivider.Read()) return "";
  if (settings::kUseOther.Read()) return settings::kDividers.Read();
  return " ";
}

int ReadDigits() { return settings::kDigits.Read(); }

std::string NameForNextTime(const std::string& FileName) {
  std::string name = ExtractBaseName(FileName);
  while (name.size() > text::LastLetterLength(name) && !text::EndsWithLetter(name))
    name.resize(name.size() - text::LastLetterLength(name));
  return name;
}

std::string ExtensionFromTypeText(const std::string& Text) {
  const auto dot = Text.rfind('.');
  const auto paren = Text.rfind(')');
  if (dot == std::string::npos || paren == std::string::npos || paren < dot) return "";
  return Text.substr(dot + 1, paren - dot - 1);
}

namespace procs {
namespace {

// A name in the move's folder that nothing bears now.
std::string TemporaryName(const std::string& source) {
  static unsigned sequence = 0;
  const std::string folder(FolderPart(source));
  for (;;) {
    std::string name =
        folder + ".~rename-" + std::to_string(getpid()) + "-" + std::to_string(++sequence) + ".tmp";
    if (GetFileAttributesA(name.c_str()) == INVALID_FILE_ATTRIBUTES) return name;
  }
}

}  // namespace

std::vector<Move> DropSharedTargets(std::vector<Move> moves) {
  std::unordered_map<std::string_view, std::size_t> first_with_target;
  first_with_target.reserve(moves.size());
  std::vector<bool> keep(moves.size(), true);
  // A file that keeps its name holds it first; then the others claim theirs in list order.
  for (std::size_t i = 0; i < moves.size(); ++i)
    if (moves[i].source == moves[i].target) first_with_target.emplace(moves[i].target, i);
  for (std::size_t i = 0; i < moves.size(); ++i) {
    if (moves[i].source == moves[i].target) continue;
    const auto [it, is_first] = first_with_target.emplace(moves[i].target, i);
    if (is_first) continue;
    keep[i] = false;
    shell::CurrentUi().ReportError(moves[i].source, moves[i].target,
                                   "Another file of the batch gets this name.");
  }
  first_with_target.clear();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    if (!keep[i]) continue;
    if (kept != i) moves[kept] = std::move(moves[i]);
    ++kept;
  }
  moves.resize(kept);
  return moves;
}

std::vector<Move> OrderMoves(std::vector<Move> moves, std::vector<Move>* parked) {
  const std::size_t n = moves.size();
  // blocker[i]: the move that must run before move i because its source is move i's target.
  std::vector<std::size_t> blocker(n, SIZE_MAX);
  {
    std::unordered_map<std::string_view, std::size_t> by_source;
    by_source.reserve(n);
    for (std::size_t i = 0; i < n; ++i) by_source.emplace(moves[i].source, i);
    for (std::size_t i = 0; i < n; ++i) {
      if (moves[i].source == moves[i].target) continue;
      const auto it = by_source.find(moves[i].target);
      if (it != by_source.end() && it->second != i) blocker[i] = it->second;
    }
  }
  enum class State : unsigned char { kNew, kOnPath, kDone };
  std::vector<State> state(n, State::kNew);
  std::vector<Move> ordered;
  ordered.reserve(n);
  std::vector<std::size_t> path;
  const auto emit = [&](std::size_t i) { ordered.push_back(std::move(moves[i])); };

  for (std::size_t start = 0; start < n; ++start) {
    if (state[start] != State::kNew) continue;
    // Follow the chain of blockers until it ends, meets a move already placed, or closes a cycle.
    path.clear();
    std::size_t i = start;
    while (i != SIZE_MAX && state[i] == State::kNew) {
      state[i] = State::kOnPath;
      path.push_back(i);
      i = blocker[i];
    }
    std::size_t tail_end = path.size();
    if (i != SIZE_MAX && state[i] == State::kOnPath) {
      // path[m..] is a cycle: park its first file under a temporary name, move the others, then
      // give the parked file its target.
      const std::size_t m =
          static_cast<std::size_t>(std::find(path.begin(), path.end(), i) - path.begin());
      Move& first = moves[path[m]];
      const std::string temporary = TemporaryName(first.source);
      ordered.push_back({first.source, temporary});
      if (parked) parked->push_back({first.source, temporary});
      for (std::size_t k = path.size(); k-- > m + 1;) emit(path[k]);
      ordered.push_back({temporary, std::move(first.target)});
      tail_end = m;
    }
    for (std::size_t k = tail_end; k-- > 0;) emit(path[k]);
    for (std::size_t k : path) state[k] = State::kDone;
  }
  return ordered;
}

}  // namespace procs
