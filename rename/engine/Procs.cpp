#include "rename/engine/Procs.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "platform/files/FileQuery.h"
#include "platform/files/Paths.h"
#include "platform/shell/FileOperationUi.h"
#include "platform/shell/IdentitiesAhead.h"
#include "platform/text/NameIndex.h"
#include "platform/text/Utf8.h"
#include "rename/engine/Brindlework_ShellRoutines.h"
#include "rename/engine/Settings.h"

namespace {

constexpr int kMaxNameLength = 255;

using files::ExtensionPart;
using files::FolderPart;

// The counter as a numbered name shows it: zeros in front up to digits, never cut. Written into a
// name, not a string of its own: a batch writes one for every number it tries.
class CounterText {
 public:
  CounterText(int number, int digits)
      : length_(static_cast<std::size_t>(std::to_chars(text_, text_ + sizeof text_, number).ptr -
                                         text_)),
        // No file name holds more than 255 bytes: a larger stored width must not ask for
        // gigabytes.
        width_(static_cast<std::size_t>(std::clamp(digits, 0, kMaxNameLength))) {}

  std::size_t size() const { return std::max(length_, width_); }
  void AppendTo(std::string& out) const {
    if (length_ < width_) out.append(width_ - length_, '0');
    out.append(text_, length_);
  }

 private:
  char text_[16];
  std::size_t length_, width_;
};

// BuildNumberedName, appended to out.
void AppendNumberedName(std::string& out, std::string_view templ, int number, int digits,
                        const std::string& divider) {
  const std::string_view name = files::NamePart(templ), extension = ExtensionPart(templ);
  out.append(FolderPart(templ)).append(name.substr(0, name.size() - extension.size()));
  out.append(divider);
  CounterText(number, digits).AppendTo(out);
  out.append(extension);
}

// Finds free numbered names for the files of one batch. Each folder is read once, for the names
// that begin as the new names do, and the batch is hashed once, when a name first needs it: a
// batch of n files in a folder holding m numbered names costs about n + m look-ups in memory,
// whatever the size of the folder.
class FreeNameFinder {
 public:
  explicit FreeNameFinder(const vcl::TStringList& batch) : batch_(batch) {}

  // The name, in a buffer of the finder's that its next call reuses; empty when no number is left.
  const std::string& Find(std::string_view file_name, const std::string& generic_name, int& counter,
                          int digits, const std::string& divider) {
    templ_.assign(FolderPart(file_name)).append(generic_name).append(ExtensionPart(file_name));
    const std::size_t extension = ExtensionPart(templ_).size();
    for (std::int64_t n = counter; n <= kLastCounter; ++n) {
      const int number = static_cast<int>(n);
      candidate_.clear();
      AppendNumberedName(candidate_, templ_, number, digits, divider);
      const Taken taken = TakenByFile(candidate_, number, digits, extension);
      if (taken == Taken::kNo || InBatch(candidate_)) {
        counter = number;
        return candidate_;
      }
      // A base name without the number is taken whatever the number: only names of the batch can
      // still be free, and a batch of n files holds n names at most, numbered on from here.
      if (taken == Taken::kWhateverTheNumber && n - counter >= batch_.Count()) break;
    }
    counter = INT_MAX;
    candidate_.clear();
    return candidate_;
  }

 private:
  // What files of one folder take, read for one prefix: the numbers that follow it in their base
  // names, as (value, number of digits), sorted; and whether a base name is the prefix itself.
  struct TakenNames {
    std::vector<std::pair<int, std::size_t>> numbers;
    bool bare = false;
  };

  enum class Taken { kNo, kYes, kWhateverTheNumber };

  // Whether a file takes the candidate's name: one whose base name is the candidate's, with any
  // extension; folders never do.
  Taken TakenByFile(std::string_view candidate, int number, int digits, std::size_t extension) {
    const std::string_view name = files::NamePart(candidate);
    const std::size_t own_extension = ExtensionPart(candidate).size();
    // The base name ends with the counter, unless a dot of the divider cuts it short: then the
    // candidate's extension seems to begin there, and is longer than the template's.
    const bool numbered = own_extension == extension;
    const std::size_t counter_size = numbered ? CounterText(number, digits).size() : 0;
    const TakenNames& taken =
        TakenIn(FolderPart(candidate), name.substr(0, name.size() - own_extension - counter_size));
    if (!numbered) return taken.bare ? Taken::kWhateverTheNumber : Taken::kNo;
    return std::binary_search(taken.numbers.begin(), taken.numbers.end(),
                              std::pair{number, counter_size})
               ? Taken::kYes
               : Taken::kNo;
  }

  // folder: with its trailing "/", or "" for the current folder.
  const TakenNames& TakenIn(std::string_view folder, std::string_view prefix) {
    key_.assign(folder).append(1, '\0').append(prefix);
    if (const auto known = taken_.find(key_); known != taken_.end()) return known->second;
    TakenNames& taken = taken_[key_];
    files::ForEachBaseNameAfter(FolderPath(folder), prefix, [&taken](std::string_view rest) {
      if (rest.empty()) {
        taken.bare = true;
        return;
      }
      if (!std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return;
      const std::string_view significant =
          rest.substr(std::min(rest.find_first_not_of('0'), rest.size()));
      if (significant.empty() || significant.size() > 10) return;
      const std::int64_t value = std::stoll(std::string(significant));
      if (value <= kLastCounter) taken.numbers.emplace_back(static_cast<int>(value), rest.size());
    });
    std::sort(taken.numbers.begin(), taken.numbers.end());
    return taken;
  }

  static std::string FolderPath(std::string_view folder_with_slash) {
    if (folder_with_slash.empty()) return ".";
    if (folder_with_slash == "/") return "/";
    return std::string(folder_with_slash.substr(0, folder_with_slash.size() - 1));
  }

  bool InBatch(std::string_view candidate) {
    const std::size_t count = static_cast<std::size_t>(batch_.Count());
    if (!batch_index_)
      batch_index_.emplace(
          count, [this](std::size_t i) { return batch_[static_cast<int>(i)]; },
          text::NameIndex::Case::kIgnore);
    return batch_index_->First(candidate) < count;
  }

  const vcl::TStringList& batch_;
  std::optional<text::NameIndex> batch_index_;
  std::unordered_map<std::string, TakenNames> taken_;  // by folder and prefix
  // Buffers that every name tried reuses: a batch of n files tries n names at least.
  std::string templ_, candidate_, key_;
};

// A batch cancelled or failing in the middle of a cycle leaves a file under its hidden temporary
// name. It goes back to its own name, or, when another file of the batch has taken that name, to a
// free name beside it: never replacing anything, never hidden.
void UnparkLeftovers(const std::vector<procs::Move>& parked) {
  vcl::TStringList from, to;
  for (const procs::Move& move : parked) {
    if (GetFileAttributesA(std::string(move.target).c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    from.Add(move.target);
    to.Add(move.source);
  }
  if (from.Count() > 0)
    ShellMoveFiles(std::move(from), std::move(to), /*NoConfirmation=*/false,
                   /*ConfirmMakeDir=*/false, /*AllowUndo=*/false, /*ShowProgress=*/false,
                   /*RenameOnCollision=*/true);
}

// Moves the files of batch at the indexes moved, the k-th to targets[k], as one batch of the shell
// file operation, in an order that never offers a file of the batch for replacement.
void MoveBatch(const vcl::TStringList& batch, const std::vector<int>& moved,
               vcl::TStringList targets) {
  if (moved.empty()) return;
  // The file operation's lists, in the order the moves must run; the names are copied there once,
  // and each list and view goes as soon as it is no longer needed, for the file operation needs
  // the memory.
  vcl::TStringList sources, ordered_targets;
  procs::OrderedMoves ordered;
  {
    std::vector<procs::Move> moves;
    moves.reserve(moved.size());
    for (std::size_t k = 0; k < moved.size(); ++k)
      moves.push_back({batch[moved[k]], targets[static_cast<int>(k)]});
    ordered = procs::OrderMoves(procs::DropSharedTargets(std::move(moves)));
  }
  std::size_t source_bytes = 0, target_bytes = 0;
  for (const procs::Move& move : ordered.moves) {
    source_bytes += move.source.size();
    target_bytes += move.target.size();
  }
  // The targets first, so that their unordered list goes before the sources are copied.
  ordered_targets.Reserve(ordered.moves.size(), target_bytes);
  for (const procs::Move& move : ordered.moves) ordered_targets.Add(move.target);
  targets.Clear();
  sources.Reserve(ordered.moves.size(), source_bytes);
  for (const procs::Move& move : ordered.moves) sources.Add(move.source);
  std::vector<procs::Move>().swap(ordered.moves);
  ShellMoveFiles(std::move(sources), std::move(ordered_targets), /*NoConfirmation=*/false,
                 /*ConfirmMakeDir=*/false, /*AllowUndo=*/true, /*ShowProgress=*/true,
                 /*RenameOnCollision=*/false);
  UnparkLeftovers(ordered.parked);
}

// A rename never moves a file to another folder: a "/" in a stored name or extension would.
bool StaysInFolder(std::string_view source, std::string_view target) {
  if (FolderPart(source) == FolderPart(target)) return true;
  shell::CurrentUi().ReportError(std::string(source), std::string(target),
                                 "The new name holds a \"/\", which a file name cannot hold.");
  return false;
}

}  // namespace

std::string BuildNumberedName(std::string_view Template, int Number, int Digits,
                              const std::string& Divider) {
  std::string name;
  AppendNumberedName(name, Template, Number, Digits, Divider);
  return name;
}

std::string FindFreeName(std::string_view FileName, const std::string& GenericName, int& Counter,
                         int Digits, const std::string& Divider, const vcl::TStringList& Batch) {
  return FreeNameFinder(Batch).Find(FileName, GenericName, Counter, Digits, Divider);
}

void RenameFiles(const vcl::TStringList& Batch, const std::string& GenericName,
                 const std::string& Divider, int Digits) {
  // The file operation reads each file's identity for its journal before the first move: a spare
  // core reads them while the new names are found and the moves ordered.
  const shell::IdentitiesAhead identities(
      static_cast<std::size_t>(Batch.Count()),
      [&](std::size_t i) { return Batch[static_cast<int>(i)]; });
  // The new names end to end in one list, and the index in Batch of the file each is for.
  vcl::TStringList targets;
  std::vector<int> moved;
  {
    // Sized once, for the longest names the batch can get: a new name is the file's name with the
    // generic name, divider and counter in place of its base name. Room never written to costs
    // no memory.
    const std::size_t longest_counter =
        std::max<std::size_t>(std::clamp(Digits, 0, kMaxNameLength), 10);
    targets.Reserve(static_cast<std::size_t>(Batch.Count()),
                    Batch.Bytes() + static_cast<std::size_t>(Batch.Count()) *
                                        (GenericName.size() + Divider.size() + longest_counter));
    moved.reserve(static_cast<std::size_t>(Batch.Count()));
    // The finder's look-ups go before the moves, which need the memory.
    FreeNameFinder finder(Batch);
    int counter = 1;
    for (int i = 0; i < Batch.Count(); ++i) {
      const std::string_view entry = Batch[i];
      const std::string& target = finder.Find(entry, GenericName, counter, Digits, Divider);
      if (counter < INT_MAX) ++counter;
      if (target.empty()) {
        // Every number up to the last one is taken: the file stays where it is.
        shell::CurrentUi().ReportError(std::string(entry), "",
                                       "No free number is left for a new name.");
        continue;
      }
      if (target == entry || !StaysInFolder(entry, target)) continue;
      targets.Add(target);
      moved.push_back(i);
    }
  }
  MoveBatch(Batch, moved, std::move(targets));
}

void ChangeExtensions(const vcl::TStringList& Batch, const std::string& NewExtension) {
  vcl::TStringList targets;
  std::vector<int> moved;
  std::string target;
  for (int i = 0; i < Batch.Count(); ++i) {
    const std::string_view entry = Batch[i];
    target.assign(entry.substr(0, entry.size() - ExtensionPart(entry).size()));
    target.append(".").append(NewExtension);
    if (!StaysInFolder(entry, target)) continue;
    targets.Add(target);
    moved.push_back(i);
  }
  MoveBatch(Batch, moved, std::move(targets));
}

void RemoveFolders(vcl::TStringList& Batch) {
  for (int i = Batch.Count() - 1; i >= 0; --i) {
    const DWORD attributes = GetFileAttributesA(Batch[i].data());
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

std::string NameForNextTime(std::string_view FileName) {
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
std::string TemporaryName(std::string_view source) {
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
  std::vector<bool> keep(moves.size(), true);
  {
    const text::NameIndex by_target(moves.size(), [&](std::size_t i) { return moves[i].target; });
    // A file that keeps its name holds it first; then the others claim theirs in list order.
    for (std::size_t i = 0; i < moves.size(); ++i) {
      if (moves[i].source == moves[i].target) continue;
      bool claimed = false;
      by_target.ForEach(moves[i].target, [&](std::size_t other) {
        claimed = other != i && (other < i || moves[other].source == moves[other].target);
        return !claimed;
      });
      if (!claimed) continue;
      keep[i] = false;
      shell::CurrentUi().ReportError(std::string(moves[i].source), std::string(moves[i].target),
                                     "Another file of the batch gets this name.");
    }
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    if (!keep[i]) continue;
    if (kept != i) moves[kept] = moves[i];
    ++kept;
  }
  moves.resize(kept);
  return moves;
}

OrderedMoves OrderMoves(std::vector<Move> moves) {
  const std::size_t n = moves.size();
  // blocker[i]: the move that must run before move i because its source is move i's target.
  std::vector<std::size_t> blocker(n, SIZE_MAX);
  {
    const text::NameIndex by_source(n, [&](std::size_t i) { return moves[i].source; });
    for (std::size_t i = 0; i < n; ++i) {
      if (moves[i].source == moves[i].target) continue;
      const std::size_t source = by_source.First(moves[i].target);
      if (source < n && source != i) blocker[i] = source;
    }
  }
  enum class State : unsigned char { kNew, kOnPath, kDone };
  std::vector<State> state(n, State::kNew);
  OrderedMoves result;
  std::vector<Move>& ordered = result.moves;
  ordered.reserve(n);
  std::vector<std::size_t> path;
  const auto emit = [&](std::size_t i) { ordered.push_back(moves[i]); };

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
      const Move first = moves[path[m]];
      const std::string_view temporary =
          result.temporaries.emplace_back(TemporaryName(first.source));
      ordered.push_back({first.source, temporary});
      result.parked.push_back({first.source, temporary});
      for (std::size_t k = path.size(); k-- > m + 1;) emit(path[k]);
      ordered.push_back({temporary, first.target});
      tail_end = m;
    }
    for (std::size_t k = tail_end; k-- > 0;) emit(path[k]);
    for (std::size_t k : path) state[k] = State::kDone;
  }
  return result;
}

}  // namespace procs
