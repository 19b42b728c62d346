// The journal of one batch: a text file of one record per line, the paths escaped so that any
// bytes survive. The plan comes first, written once and synced; then what happened, appended.
//
//   brindlework-fileops 2
//   B <operation> <flags> <pairs> <started> <pid>
//   C <folders> <source> <target>  what the batch is, for a person: how many folders its sources
//                                  are in, and its first pair (absent in journals of before)
//   F <source folder>              the folder of the sources that follow
//   G <target folder>              the folder of the targets that follow
//   R <file> <source name> [<target name>]  one pair (no target name: the same name); file is the
//                                  identity of the file it moves, <device>:<inode>[:<born>], or "-"
//   P                              the plan is complete: nothing moved before this
//   D <n>                          pairs before n were dealt with: done unless marked S
//   S <i>                          pair i was not done (skipped, failed, cancelled)
//   K <i>                          pair i is done (found done after a crash)
//   N <i> <target>                 pair i tries another target (rename on collision)
//   T <i> <folder> <name> <path> <info>  the file at path goes to the trash before pair i moves,
//                                  as the entry name in the trash folder, whose .trashinfo has the
//                                  identity info (absent in journals of before)
//   M <folder>                     a target folder the batch made
//   E <status> <n>                 the batch ended; pairs from n on were not done unless marked K
//   U <status>                     the batch was undone
//   L <status>                     an undo ran and left files: the batch is partly undone
//
// Fields are separated by tabs; tabs, line ends, other control bytes, "%" and bytes that are not
// UTF-8 are written as %XX. A record that a crash cut short is ended with a lone "%" by the next
// writer, and passed over by the reader like any line that is not a well-formed record.
//
// The identities make recovery exact: a rename keeps a file's identity, so wherever a batch or its
// undo was cut off, the file that each name holds tells which moves took place, also in a chain
// (a file moving to the name that the next one leaves) or a cycle, where names alone mislead.
// Journals of the first version, without identities, are still read; their pairs are judged from
// the records and the names as before.
//
// Journal files are named by a sequence number that only grows, never by the clock, so that the
// newest batch is the newest whatever the clock did meanwhile. The newest kKeptJournals are kept,
// within kKeptBytes in all; older ones go first.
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

// A week of a busy user's batches, and no more room than a few large ones take.
inline constexpr std::size_t kKeptJournals = 300;
inline constexpr std::uint64_t kKeptBytes = std::uint64_t{256} << 20;

struct BatchPlan;
class FolderHandles;

// A file's identity, which a rename keeps: its device and inode, and where the file system tells
// it, the time the inode was made, so that a new file that got a freed inode number is another
// file. Zero: not known.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t born = 0;  // nanoseconds since 1970; 0 where the file system does not keep it
  bool known() const { return device != 0 || inode != 0; }
  bool operator==(const FileId& other) const {
    return device == other.device && inode == other.inode &&
           (born == 0 || other.born == 0 || born == other.born);
  }
};
struct FileIdHash {
  std::size_t operator()(const FileId& id) const { return id.inode * 31 + id.device; }
};
// What path names now (not following a link); not known when nothing does.
FileId IdentityOf(const char* path);
// The same for name in the folder dir (AT_FDCWD: name is a path).
FileId IdentityAt(int dir, const char* name);

class JournalWriter {
 public:
  // Makes a new journal for the batch, locks it, writes the whole plan and syncs it once; prunes
  // old journals. The files' identities are read through folders when given. Returns 0 or an
  // errno value.
  static int Create(const BatchPlan& plan, std::unique_ptr<JournalWriter>* out,
                    FolderHandles* folders = nullptr);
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
  void PartlyUndone(int status);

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
  std::size_t planned = 0;  // pairs, as the B record says
  bool plan_complete = false;
  bool ended = false;
  bool undone = false;
  bool partly_undone = false;  // an undo left files, and none has finished it since
  std::size_t processed = 0;  // the last D record, or the E record's count
  // The C record: how many folders the sources are in (0: not recorded), and the first pair.
  std::size_t folders = 0;
  std::string first_source, first_target;

  std::string names;  // every path, each followed by a null character
  std::vector<std::size_t> source_at, target_at;
  std::vector<FileId> file;  // what each pair moves, when the journal knows
  std::vector<PairState> state;
  std::unordered_map<std::size_t, std::string> renamed;  // the last target tried
  // What the batch sent to the trash: the pair, the entry, and the identity of the entry's
  // .trashinfo, by which undo knows the entry is still the batch's (not known in old journals).
  struct Trashed {
    trash::Entry entry;
    FileId info;
  };
  std::vector<std::pair<std::size_t, Trashed>> trashed;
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

enum class PairNow : std::uint8_t {
  NotDone,  // its file is at the pair's source or before it on its way, or the pair never ran
  Done,     // its file is at the pair's target or further on its way
  Lost,     // it ran, but its file is on its way no more: gone or changed since
};

// Where the batch's files are now. A file's way is the pairs that move it one after the other
// (two for a file parked under a temporary name in a cycle). Each file is looked for by its
// identity on its way, last name first; a pair without a known identity (a journal of the first
// version, a source missing when the batch began) and a file moved to another file system (which
// gives it a new identity) are judged from the records and, after the last record, from the names:
// done when the source name is gone and the target is there.
struct BatchNow {
  std::vector<PairNow> pair;
  std::vector<std::size_t> way;  // the first pair of each pair's way: one per file
};
BatchNow LocateFiles(const JournalContents& journal);

// What a journal tells of its batch as a whole, read from its first and last records only, so
// that a history of many large journals is read at once: the fields before `names` in
// JournalContents, and `folders` and the first pair (read from the whole journal when it has no C
// record). Returns 0 or errno, as ReadJournal.
int ReadJournalSummary(const std::string& path, JournalContents* out);

// The journal files, oldest first.
std::vector<std::string> JournalFiles();
// Whether a process holds the journal (its batch runs).
bool IsHeld(const std::string& path);

}  // namespace shell::detail
