// The journal of one batch: a text file of one record per line, the paths escaped so that any
// bytes survive. The plan comes first, written once and synced; then what happened, appended.
//
//   brindlework-fileops 1
//   B <operation> <flags> <pairs> <started> <pid>
//   F <source folder>              the folder of the sources that follow
//   G <target folder>              the folder of the targets that follow
//   R <source name> [<target name>]  one pair (no target name: the same name)
//   P                              the plan is complete: nothing moved before this
//   D <n>                          pairs before n were dealt with: done unless marked S
//   S <i>                          pair i was not done (skipped, failed, cancelled)
//   K <i>                          pair i is done (found done after a crash)
//   N <i> <target>                 pair i tries another target (rename on collision)
//   T <i> <folder> <name> <path>   the file at path goes to the trash before pair i moves
//   M <folder>                     a target folder the batch made
//   E <status> <n>                 the batch ended; pairs from n on were not done unless marked K
//   U <status>                     the batch was undone
//
// Fields are separated by tabs; tabs, line ends, other control bytes, "%" and bytes that are not
// UTF-8 are written as %XX. A record that a crash cut short is ended with a lone "%" by the next
// writer, and passed over by the reader like any line that is not a well-formed record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/shell/ShellApi.h"
#include "platform/shell/Trash.h"

namespace shell::detail {

struct BatchPlan;

class JournalWriter {
 public:
  // Makes a new journal for the batch, locks it, writes the whole plan and syncs it once; prunes
  // old journals. Returns 0 or an errno value.
  static int Create(const BatchPlan& plan, std::unique_ptr<JournalWriter>* out);
  // Opens the journal of an earlier batch to add records; EWOULDBLOCK while a process holds it.
  static int Open(const std::string& path, std::unique_ptr<JournalWriter>* out);
  ~JournalWriter();
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;

  const std::string& path() const { return path_; }

  // Buffered: reaches the file every few dozen pairs, with a plain write.
  void Processed(std::size_t count);
  // The others are written at once (they are rare), those about a move before the move.
  void Skipped(std::size_t pair);
  void Settled(std::size_t pair);
  void Renamed(std::size_t pair, std::string_view target);
  void Trashed(std::size_t pair, const trash::Entry& entry);
  void MadeFolder(std::string_view folder);
  void End(int status, std::size_t processed);
  void Undone(int status);

 private:
  JournalWriter(int fd, std::string path);
  void Write();
  std::string Absolute(std::string_view path) const;

  int fd_;
  std::string path_;
  std::string cwd_;
  std::string buffer_;
  std::size_t unwritten_pairs_ = 0;
};

struct JournalContents {
  enum class PairState : std::uint8_t { Unknown, Skipped, Done };

  std::string path;
  UINT operation = FO_MOVE;
  FILEOP_FLAGS flags = 0;
  std::int64_t started = 0;
  bool plan_complete = false;
  bool ended = false;
  bool undone = false;
  std::size_t processed = 0;  // the last D record, or the E record's count

  std::string names;  // every path, each followed by a null character
  std::vector<std::size_t> source_at, target_at;
  std::vector<PairState> state;
  std::unordered_map<std::size_t, std::string> renamed;  // the last target tried
  std::vector<std::pair<std::size_t, trash::Entry>> trashed;
  std::vector<std::string> made_folders;

  std::size_t size() const { return source_at.size(); }
  std::string_view Source(std::size_t i) const { return names.c_str() + source_at[i]; }
  std::string_view Target(std::size_t i) const { return names.c_str() + target_at[i]; }
  // Where pair i's file went, if it moved.
  std::string_view ActualTarget(std::size_t i) const;
};

// Reads a journal, passing over the lines that are not well-formed records (among them what a crash
// cut short). Returns 0 or errno (EINVAL when the file is not a journal).
int ReadJournal(const std::string& path, JournalContents* out);

// Which pairs took place: from the records, and for the pairs after the last record (a crash) from
// the file system: done when the source name is gone and the target is present.
std::vector<bool> DonePairs(const JournalContents& journal);

// The journal files, oldest first.
std::vector<std::string> JournalFiles();
// Whether a process holds the journal (its batch runs).
bool IsHeld(const std::string& path);

}  // namespace shell::detail
