#include "platform/shell/JournalFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/shell/FileOperationJournal.h"
#include "platform/shell/FileTransfer.h"
#include "platform/shell/IdentitiesAhead.h"
#include "platform/shell/MoveBatch.h"
#include "platform/shell/PercentEscape.h"
#include "platform/text/NameIndex.h"
#include "platform/xdg/Xdg.h"

namespace shell {

std::string JournalFolder() { return xdg::StateHome() + "/brindlework/fileops"; }

namespace detail {
namespace {

constexpr const char* kMagic = "brindlework-fileops 2";
constexpr const char* kMagicWithoutIdentities = "brindlework-fileops 1";
constexpr const char* kSuffix = ".journal";
// Journals kept, the running one included.

// Pairs between two progress records: a crash leaves at most this many to be judged from the file
// system, and a batch of 100,000 pairs makes a few thousand small writes.
constexpr std::size_t kPairsPerRecord = 64;
// The plan goes to the file in writes of this size: few enough system calls, and a buffer that a
// batch of 100,000 files can spare beside its lists.
constexpr std::size_t kWriteChunk = 256 << 10;

void AppendField(std::string& out, std::string_view s) { AppendEscaped(out, s, kJournalBytes); }

bool Unescape(std::string_view s, std::string* out) {
  out->clear();
  return AppendUnescaped(*out, s);
}

template <typename T>
bool ParseNumber(std::string_view s, T* value) {
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), *value);
  return error == std::errc() && end == s.data() + s.size();
}

// "" for a path right under "/", which composes back as "" + "/" + name.
void Split(std::string_view absolute, std::string_view* folder, std::string_view* name) {
  const auto slash = absolute.rfind('/');
  *folder = absolute.substr(0, slash);
  *name = absolute.substr(slash + 1);
}

int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// The sequence number that a journal's name starts with.
std::uint64_t Sequence(std::string_view path) {
  const std::string_view name = path.substr(path.rfind('/') + 1);
  std::uint64_t sequence = 0;
  std::from_chars(name.data(), name.data() + name.size(), sequence);
  return sequence;
}

void AppendNumber(std::string& out, std::uint64_t n) {
  char digits[20];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

// Written straight into the plan's buffer: a plan of 100,000 pairs would otherwise build as many
// strings.
void AppendIdentity(std::string& out, const FileId& id) {
  if (!id.known()) {
    out += '-';
    return;
  }
  AppendNumber(out, id.device);
  out += ':';
  AppendNumber(out, id.inode);
  if (id.born) {
    out += ':';
    AppendNumber(out, id.born);
  }
}

bool ParseIdentity(std::string_view field, FileId* id) {
  *id = FileId();
  if (field == "-") return true;
  const auto colon = field.find(':');
  if (colon == std::string_view::npos || !ParseNumber(field.substr(0, colon), &id->device))
    return false;
  field.remove_prefix(colon + 1);
  const auto second = field.find(':');
  if (second == std::string_view::npos) return ParseNumber(field, &id->inode);
  return ParseNumber(field.substr(0, second), &id->inode) &&
         ParseNumber(field.substr(second + 1), &id->born);
}

// The identities of one part of the plan, read on helper threads while the part before is written:
// a look at each file of 100,000 costs as much as a tenth of their moves, and the batch cannot
// start before its journal holds them all. The writer joins in once it needs the part.
class PartReading {
 public:
  // files: those known already, at: where to read the others (no name: none to read).
  PartReading(std::vector<FileAt> at, std::vector<FileId> files)
      : at_(std::move(at)), files_(std::move(files)) {
    const std::size_t helpers = std::min<std::size_t>(
        std::max(std::thread::hardware_concurrency(), 2u) - 1, at_.size() / kPerHelper);
    try {
      for (std::size_t k = 0; k < std::min<std::size_t>(helpers, 3); ++k)
        helpers_.emplace_back([this] { Read(); });
    } catch (const std::system_error&) {
      // No thread to be had (a limit of the user's): the writer reads what is left.
    }
  }
  ~PartReading() {
    next_ = at_.size();  // a writer that gave up needs no more
  }

  // The part's identities, once all are read.
  std::vector<FileId> Take() {
    Read();
    for (std::jthread& helper : helpers_) helper.join();
    return std::move(files_);
  }

 private:
  static constexpr std::size_t kPerHelper = 4096;
  static constexpr std::size_t kChunk = 256;

  void Read() {
    for (;;) {
      const std::size_t first = next_.fetch_add(kChunk);
      if (first >= at_.size()) return;
      for (std::size_t i = first; i < std::min(first + kChunk, at_.size()); ++i)
        if (at_[i].name) files_[i] = IdentityAt(at_[i].dir, at_[i].name);
    }
  }

  const std::vector<FileAt> at_;
  std::vector<FileId> files_;
  std::atomic<std::size_t> next_{0};
  std::vector<std::jthread> helpers_;  // last: joined before the rest goes
};

// What each pair will move: the file at its source now, or, for a source that an earlier pair of
// the plan moves a file to (a temporary name in a cycle), that pair's file. Read a part at a time,
// the next part while one is written: a batch of 100,000 files holds two parts' identities, not
// all.
class PlannedFiles {
 public:
  PlannedFiles(const BatchPlan& plan, FolderHandles& folders) : plan_(plan), folders_(folders) {
    const std::size_t n = plan.size();
    if (plan.targets.empty()) return;
    const text::NameIndex by_target(n, [&](std::size_t i) { return plan.targets[i]; });
    for (std::size_t i = 0; i < n; ++i) {
      std::size_t earlier = n;
      by_target.ForEach(plan.sources[i], [&](std::size_t t) {
        if (t >= i) return false;
        earlier = t;
        return true;
      });
      if (earlier < n) moved_there_.emplace_back(i, earlier);
    }
  }

  // The identities read ahead were for this plan alone.
  ~PlannedFiles() { DropIdentitiesAhead(); }

  // Pair i's file; i goes up from 0.
  const FileId& operator[](std::size_t i) {
    if (i >= end_) TakePart(i);
    return part_[i - begin_];
  }

 private:
  static constexpr std::size_t kPart = 8192;

  // Starts reading the part from first on (the pairs whose file an earlier pair names are known).
  std::unique_ptr<PartReading> StartPart(std::size_t first) {
    const std::size_t end = std::min(plan_.size(), first + kPart);
    std::vector<FileAt> at(end - first, FileAt{AT_FDCWD, nullptr});
    std::vector<FileId> files(end - first);
    auto moved = std::lower_bound(moved_there_.begin(), moved_there_.end(),
                                  std::pair<std::size_t, std::size_t>{first, 0});
    for (std::size_t i = first; i < end; ++i) {
      if (moved != moved_there_.end() && moved->first == i) {
        ++moved;
        continue;
      }
      if (!IdentityReadAhead(plan_.sources[i], &files[i - first]))
        at[i - first] = folders_.Locate(plan_.sources[i]);
    }
    return std::make_unique<PartReading>(std::move(at), std::move(files));
  }

  void TakePart(std::size_t first) {
    if (!next_) next_ = StartPart(first);
    part_ = next_->Take();
    begin_ = first;
    end_ = std::min(plan_.size(), first + kPart);
    next_.reset();
    if (end_ < plan_.size()) next_ = StartPart(end_);
    // In pair order, so that a file that went through several names is known at each.
    for (const auto& [i, earlier] : moved_there_) {
      if (i < begin_ || i >= end_) continue;
      part_[i - begin_] = earlier >= begin_ ? part_[earlier - begin_] : kept_.at(earlier);
    }
    for (const auto& [i, earlier] : moved_there_)
      if (earlier >= begin_ && earlier < end_) kept_[earlier] = part_[earlier - begin_];
  }

  const BatchPlan& plan_;
  FolderHandles& folders_;
  std::vector<std::pair<std::size_t, std::size_t>> moved_there_;  // (pair, the earlier pair)
  std::unordered_map<std::size_t, FileId> kept_;  // the earlier pairs' files, for later parts
  std::vector<FileId> part_;
  std::size_t begin_ = 0, end_ = 0;
  std::unique_ptr<PartReading> next_;  // the part after this one, being read
};

std::uint64_t FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// Oldest first, until the journals and the one about to be made fit both bounds.
void Prune(const std::string& folder) {
  std::vector<std::string> journals = JournalFiles();
  std::uint64_t bytes = 0;
  for (const std::string& journal : journals) bytes += FileSize(journal);
  std::size_t count = journals.size() + 1;
  for (const std::string& journal : journals) {
    if (count <= kKeptJournals && bytes <= kKeptBytes) break;
    if (IsHeld(journal)) continue;  // another process is still running that batch
    const std::uint64_t size = FileSize(journal);
    if (unlink(journal.c_str()) != 0) continue;
    bytes -= std::min(bytes, size);
    --count;
  }
}

// How many folders the sources of the plan are in.
std::size_t SourceFolders(const BatchPlan& plan, const std::string& cwd) {
  std::unordered_set<std::string> folders;
  std::string source, previous;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    AbsolutePathInto(plan.sources[i], cwd, source);
    std::string_view folder, name;
    Split(source, &folder, &name);
    if (i > 0 && folder == previous) continue;  // a batch's pairs mostly share their folder
    previous.assign(folder);
    folders.insert(previous);
  }
  return folders.size();
}

}  // namespace

JournalWriter::JournalWriter(int fd, std::string path)
    : fd_(fd), path_(std::move(path)), cwd_(CurrentFolder()) {}

JournalWriter::~JournalWriter() {
  Write();
  close(fd_);  // and with it the lock
}

std::string JournalWriter::Absolute(std::string_view path) const {
  return AbsolutePath(path, cwd_);
}

int JournalWriter::Create(const BatchPlan& plan, std::unique_ptr<JournalWriter>* out,
                          FolderHandles* folders) {
  const std::string folder = JournalFolder();
  if (int error = MakeFolders(folder, nullptr)) return error;
  chmod(folder.c_str(), 0700);
  chmod(std::string(FolderOf(folder)).c_str(), 0700);
  Prune(folder);

  // The next number after the newest journal; a batch starting at the same moment in another
  // process takes the one after.
  const std::vector<std::string> journals = JournalFiles();
  std::uint64_t sequence = journals.empty() ? 0 : Sequence(journals.back());
  std::string path;
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 1000; ++tries) {
    char name[40];
    std::snprintf(name, sizeof name, "/%020llu%s", static_cast<unsigned long long>(++sequence),
                  kSuffix);
    path = folder + name;
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  std::unique_ptr<JournalWriter> writer(new JournalWriter(fd, path));
  const auto fail = [&](int error) {
    unlink(path.c_str());
    return error;
  };
  if (flock(fd, LOCK_EX) != 0) return fail(errno);

  std::string& buffer = writer->buffer_;
  buffer.reserve(kWriteChunk + 8192);
  buffer += kMagic;
  buffer += "\nB\t" + std::to_string(plan.operation) + "\t" + std::to_string(plan.flags) + "\t" +
            std::to_string(plan.size()) + "\t" +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now).count()) + "\t" +
            std::to_string(getpid()) + "\n";

  if (plan.size() > 0) {
    std::string scratch, source, target;
    AbsolutePathInto(plan.sources[0], writer->cwd_, source);
    AbsolutePathInto(plan.Target(0, scratch), writer->cwd_, target);
    buffer += "C\t" + std::to_string(SourceFolders(plan, writer->cwd_)) + "\t";
    AppendField(buffer, source);
    buffer += '\t';
    AppendField(buffer, target);
    buffer += '\n';
  }

  FolderHandles own_folders;
  PlannedFiles files(plan, folders ? *folders : own_folders);
  // The pairs of a batch mostly share their folders: each folder is written when it changes and
  // the pairs name their files only.
  std::string scratch, source, target, source_folder, target_folder;
  bool first = true;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    AbsolutePathInto(plan.sources[i], writer->cwd_, source);
    AbsolutePathInto(plan.Target(i, scratch), writer->cwd_, target);
    std::string_view folder_s, name_s, folder_t, name_t;
    Split(source, &folder_s, &name_s);
    Split(target, &folder_t, &name_t);
    if (first || folder_s != source_folder) {
      buffer += "F\t";
      AppendField(buffer, folder_s);
      buffer += '\n';
      source_folder = folder_s;
    }
    if (first || folder_t != target_folder) {
      buffer += "G\t";
      AppendField(buffer, folder_t);
      buffer += '\n';
      target_folder = folder_t;
    }
    first = false;
    buffer += "R\t";
    AppendIdentity(buffer, files[i]);
    buffer += '\t';
    AppendField(buffer, name_s);
    if (name_t != name_s) {
      buffer += '\t';
      AppendField(buffer, name_t);
    }
    buffer += '\n';
    if (buffer.size() >= kWriteChunk) {
      if (int error = WriteAll(fd, buffer)) return fail(error);
      buffer.clear();
    }
  }
  buffer += "P\n";
  if (int error = WriteAll(fd, buffer)) return fail(error);
  buffer.clear();
  buffer.shrink_to_fit();
  if (fdatasync(fd) != 0) return fail(errno);
  *out = std::move(writer);
  return 0;
}

int JournalWriter::Open(const std::string& path, std::unique_ptr<JournalWriter>* out) {
  const int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
  if (fd < 0) return errno;
  const auto fail = [fd] {
    const int error = errno;
    close(fd);
    return error;
  };
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return fail();
  // A crash may have cut the last record short. A lone "%" spoils what is left of it (no field of
  // a record ends in one) and the next record starts a line of its own instead of being lost in it.
  struct stat st;
  if (fstat(fd, &st) != 0) return fail();
  char last = '\n';
  if (st.st_size > 0 && pread(fd, &last, 1, st.st_size - 1) != 1) return fail();
  if (last != '\n') {
    if (const int error = WriteAll(fd, "%\n")) {
      close(fd);
      return error;
    }
  }
  out->reset(new JournalWriter(fd, path));
  return 0;
}

void JournalWriter::Write() {
  if (buffer_.empty()) return;
  // Past the plan a failed write only narrows what undo knows: the file system fills the gap.
  WriteAll(fd_, buffer_);
  buffer_.clear();
}

void JournalWriter::Processed(std::size_t count) {
  if (++unwritten_pairs_ < kPairsPerRecord) return;
  unwritten_pairs_ = 0;
  buffer_ += "D\t";
  buffer_ += std::to_string(count);
  buffer_ += '\n';
  Write();
}

void JournalWriter::Skipped(std::size_t pair) {
  buffer_ += "S\t" + std::to_string(pair) + "\n";
  Write();
}

void JournalWriter::Settled(std::size_t pair) {
  buffer_ += "K\t" + std::to_string(pair) + "\n";
  if (buffer_.size() >= kWriteChunk) Write();
}

void JournalWriter::Renamed(std::size_t pair, std::string_view target) {
  buffer_ += "N\t" + std::to_string(pair) + "\t";
  AppendField(buffer_, Absolute(target));
  buffer_ += '\n';
  Write();
}

void JournalWriter::Trashed(std::size_t pair, const trash::Entry& entry) {
  buffer_ += "T\t" + std::to_string(pair) + "\t";
  AppendField(buffer_, entry.folder);
  buffer_ += '\t';
  AppendField(buffer_, entry.name);
  buffer_ += '\t';
  AppendField(buffer_, entry.original);
  buffer_ += '\t';
  // The entry's .trashinfo is made for this batch: the file of that name is the batch's as long as
  // it is.
  AppendIdentity(buffer_, IdentityOf(entry.InfoPath().c_str()));
  buffer_ += '\n';
  Write();
}

void JournalWriter::MadeFolder(std::string_view folder) {
  buffer_ += "M\t";
  AppendField(buffer_, Absolute(folder));
  buffer_ += '\n';
  Write();
}

void JournalWriter::End(int status, std::size_t processed) {
  buffer_ += "E\t" + std::to_string(status) + "\t" + std::to_string(processed) + "\n";
  Write();
}

void JournalWriter::Undone(int status) {
  buffer_ += "U\t" + std::to_string(status) + "\n";
  Write();
  fdatasync(fd_);
}

void JournalWriter::PartlyUndone(int status) {
  buffer_ += "L\t" + std::to_string(status) + "\n";
  Write();
  fdatasync(fd_);
}

std::string_view JournalContents::ActualTarget(std::size_t i) const {
  const auto it = renamed.find(i);
  return it != renamed.end() ? std::string_view(it->second) : Target(i);
}

namespace {

// The records of a journal's text (whole lines only) into *out; EINVAL when it is not a journal.
int ParseJournal(std::string_view data, const std::string& path, JournalContents* out) {
  JournalContents j;
  j.path = path;
  std::string source_folder, target_folder, unescaped[4];  // the most text fields a record has
  std::vector<std::size_t> broken;  // pairs whose plan lines are not well-formed
  bool source_folder_ok = true, target_folder_ok = true;
  std::vector<std::string_view> fields;
  bool magic = false, identities = true;
  std::size_t start = 0;
  // Only whole lines count: a crash may have cut the last one short.
  for (std::size_t end; (end = data.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string_view line(data.data() + start, end - start);
    if (!magic) {
      identities = line == kMagic;
      if (!identities && line != kMagicWithoutIdentities) return EINVAL;
      magic = true;
      continue;
    }
    fields.clear();
    for (std::size_t from = 0;;) {
      const auto tab = line.find('\t', from);
      fields.push_back(line.substr(from, tab == std::string_view::npos ? tab : tab - from));
      if (tab == std::string_view::npos) break;
      from = tab + 1;
    }
    // A line that is not a whole, well-formed record (a fragment a crash left) is passed over.
    if (fields[0].size() != 1) continue;
    const std::size_t count = fields.size();
    std::size_t pair = 0;
    const bool has_pair = count >= 2 && ParseNumber(fields[1], &pair) && pair < j.state.size();
    // The fields from first on, into unescaped[].
    const auto texts = [&](std::size_t first) {
      for (std::size_t f = first; f < count; ++f)
        if (!Unescape(fields[f], &unescaped[f - first])) return false;
      return true;
    };
    switch (fields[0][0]) {
      case 'B': {
        UINT operation = 0;
        FILEOP_FLAGS flags = 0;
        std::size_t pairs = 0;
        std::int64_t started = 0, pid = 0;
        if (count == 6 && ParseNumber(fields[1], &operation) && ParseNumber(fields[2], &flags) &&
            ParseNumber(fields[3], &pairs) && ParseNumber(fields[4], &started) &&
            ParseNumber(fields[5], &pid)) {
          j.operation = operation;
          j.flags = flags;
          j.started = started;
          j.planned = pairs;
        }
        break;
      }
      case 'C': {
        std::size_t folders = 0;
        if (count == 4 && ParseNumber(fields[1], &folders) && texts(2)) {
          j.folders = folders;
          j.first_source = unescaped[0];
          j.first_target = unescaped[1];
        }
        break;
      }
      case 'F':
        source_folder_ok = count == 2 && texts(1);
        if (source_folder_ok) source_folder = unescaped[0];
        break;
      case 'G':
        target_folder_ok = count == 2 && texts(1);
        if (target_folder_ok) target_folder = unescaped[0];
        break;
      case 'R': {
        if (j.plan_complete) break;
        const std::size_t before = j.names.size();
        // The source name's field; the target's is the last.
        const std::size_t first = identities ? 2 : 1;
        FileId file;
        bool ok = (count == first + 1 || count == first + 2) && source_folder_ok &&
                  target_folder_ok && (!identities || ParseIdentity(fields[1], &file));
        if (ok) {
          j.names += source_folder;
          j.names += '/';
          ok = AppendUnescaped(j.names, fields[first]);
          j.names += '\0';
        }
        const std::size_t target_at = j.names.size();
        if (ok) {
          j.names += target_folder;
          j.names += '/';
          ok = AppendUnescaped(j.names, fields[count - 1]);
          j.names += '\0';
        }
        if (ok) {
          j.source_at.push_back(before);
          j.target_at.push_back(target_at);
          j.file.push_back(file);
        } else {
          // The pair keeps its place, so that the records after the plan still find theirs, but
          // with no names it is never moved.
          j.names.resize(before);
          broken.push_back(j.size());
          j.source_at.push_back(j.names.size());
          j.target_at.push_back(j.names.size());
          j.file.push_back(FileId());
          j.names += '\0';
        }
        break;
      }
      case 'P':
        if (count != 1) break;
        j.plan_complete = true;
        j.state.assign(j.size(), JournalContents::PairState::Unknown);
        for (const std::size_t i : broken) j.state[i] = JournalContents::PairState::Skipped;
        break;
      case 'D':
        if (count == 2) {
          std::size_t n = 0;
          if (ParseNumber(fields[1], &n)) j.processed = std::max(j.processed, n);
        }
        break;
      case 'S':
        if (count == 2 && has_pair) j.state[pair] = JournalContents::PairState::Skipped;
        break;
      case 'K':
        if (count == 2 && has_pair) j.state[pair] = JournalContents::PairState::Done;
        break;
      case 'N':
        if (count == 3 && has_pair && texts(2)) j.renamed[pair] = unescaped[0];
        break;
      case 'T': {
        FileId info;
        if ((count == 5 || (count == 6 && ParseIdentity(fields[5], &info))) && has_pair && texts(2))
          j.trashed.push_back({pair, {{unescaped[0], unescaped[1], unescaped[2]}, info}});
        break;
      }
      case 'M':
        if (count == 2 && texts(1)) j.made_folders.push_back(unescaped[0]);
        break;
      case 'E': {
        int status = 0;
        std::size_t processed = 0;
        if (count == 3 && ParseNumber(fields[1], &status) && ParseNumber(fields[2], &processed)) {
          j.ended = true;
          j.processed = processed;
        }
        break;
      }
      case 'U': {
        int status = 0;
        if (count == 2 && ParseNumber(fields[1], &status)) {
          j.undone = true;
          j.partly_undone = false;
        }
        break;
      }
      case 'L': {
        int status = 0;
        if (count == 2 && ParseNumber(fields[1], &status)) j.partly_undone = !j.undone;
        break;
      }
      default:
        break;
    }
  }
  if (!magic) return EINVAL;
  j.processed = std::min(j.processed, j.size());
  *out = std::move(j);
  return 0;
}

// length bytes of the file from offset (fewer at its end), or errno.
int ReadPart(int fd, off_t offset, std::size_t length, std::string* out) {
  out->resize(length);
  std::size_t got = 0;
  while (got < length) {
    const ssize_t n = pread(fd, out->data() + got, length - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out->resize(got);
  return 0;
}

// How many folders the journal's sources are in, from its pairs.
std::size_t CountSourceFolders(const JournalContents& journal) {
  std::unordered_set<std::string_view> folders;
  for (std::size_t i = 0; i < journal.size(); ++i) {
    const std::string_view source = journal.Source(i);
    folders.insert(source.substr(0, source.rfind('/')));
  }
  return folders.size();
}

}  // namespace

int ReadJournal(const std::string& path, JournalContents* out) {
  std::string data;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st;
  int error =
      fstat(fd, &st) != 0 ? errno : ReadPart(fd, 0, static_cast<std::size_t>(st.st_size), &data);
  close(fd);
  return error ? error : ParseJournal(data, path, out);
}

namespace {

// Summaries already read, by journal: a journal only grows, so one whose size and time are as they
// were says what it said. A long-lived host that names the next undo in every menu reads each
// journal once.
struct KnownSummary {
  off_t size = 0;
  timespec modified{};
  JournalContents summary;
};
std::mutex known_mutex;
std::unordered_map<std::string, KnownSummary> known_summaries;

int ReadJournalSummaryAfresh(const std::string& path, JournalContents* out);

}  // namespace

int ReadJournalSummary(const std::string& path, JournalContents* out) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return errno;
  {
    const std::lock_guard lock(known_mutex);
    const auto it = known_summaries.find(path);
    if (it != known_summaries.end() && it->second.size == st.st_size &&
        it->second.modified.tv_sec == st.st_mtim.tv_sec &&
        it->second.modified.tv_nsec == st.st_mtim.tv_nsec) {
      *out = it->second.summary;
      return 0;
    }
  }
  if (const int error = ReadJournalSummaryAfresh(path, out)) return error;
  // A journal that is still being written may change within the time's granularity.
  if (!out->ended && !out->undone) return 0;
  const std::lock_guard lock(known_mutex);
  if (known_summaries.size() > 2 * kKeptJournals) known_summaries.clear();  // pruned ones
  known_summaries[path] = KnownSummary{st.st_size, st.st_mtim, *out};
  return 0;
}

namespace {

int ReadJournalSummaryAfresh(const std::string& path, JournalContents* out) {
  // The head holds the B and C records; the tail, what became of the batch.
  constexpr std::size_t kHead = 16 << 10, kTail = 64 << 10;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st;
  std::string head, tail;
  const auto size = static_cast<std::size_t>(fstat(fd, &st) == 0 ? st.st_size : 0);
  int error = ReadPart(fd, 0, std::min(size, kHead), &head);
  const bool whole = size <= kHead + kTail;
  if (!error && !whole) error = ReadPart(fd, static_cast<off_t>(size - kTail), kTail, &tail);
  close(fd);
  if (error) return error;
  JournalContents j;
  if (whole) {
    if ((error = ReadJournal(path, &j))) return error;
  } else {
    if ((error = ParseJournal(head, path, &j))) return error;
    // The tail from its first whole line, read as the records after a plan.
    JournalContents end;
    tail.erase(0, tail.find('\n') + 1);
    ParseJournal(std::string(kMagic) + "\n" + tail, path, &end);
    j.ended = end.ended;
    j.undone = end.undone;
    j.partly_undone = end.partly_undone;
    j.processed = std::max(j.processed, end.processed);
    // Records that follow the plan say that it is whole as well as its last line does.
    j.plan_complete =
        end.plan_complete || end.ended || end.undone || end.partly_undone || end.processed > 0;
  }
  if (j.folders == 0 && !whole) {
    // A journal of before the C record: the pairs tell.
    if ((error = ReadJournal(path, &j))) return error;
  }
  if (j.folders == 0 && j.size() > 0) {
    j.folders = CountSourceFolders(j);
    j.first_source = j.Source(0);
    j.first_target = j.ActualTarget(0);
  }
  // Only what a summary holds: the pairs stay out.
  JournalContents summary;
  summary.path = j.path;
  summary.operation = j.operation;
  summary.flags = j.flags;
  summary.started = j.started;
  summary.planned = j.planned;
  summary.plan_complete = j.plan_complete;
  summary.ended = j.ended;
  summary.undone = j.undone;
  summary.partly_undone = j.partly_undone;
  summary.processed = j.processed;
  summary.folders = j.folders;
  summary.first_source = std::move(j.first_source);
  summary.first_target = std::move(j.first_target);
  *out = std::move(summary);
  return 0;
}

}  // namespace

FileId IdentityOf(const char* path) { return IdentityAt(AT_FDCWD, path); }

FileId IdentityAt(int dir, const char* name) {
  struct statx st;
  if (statx(dir, name, AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &st) != 0) return FileId();
  FileId id;
  id.device = makedev(st.stx_dev_major, st.stx_dev_minor);
  id.inode = st.stx_ino;
  if (st.stx_mask & STATX_BTIME)
    id.born = static_cast<std::uint64_t>(st.stx_btime.tv_sec) * 1000000000u + st.stx_btime.tv_nsec;
  return id;
}

BatchNow LocateFiles(const JournalContents& journal) {
  using PairState = JournalContents::PairState;
  const std::size_t n = journal.size();
  BatchNow now;
  now.pair.assign(n, PairNow::NotDone);
  now.way.resize(n);
  for (std::size_t i = 0; i < n; ++i) now.way[i] = i;
  if (!journal.plan_complete) return now;

  // What the records say, and after the last record what the names suggest.
  const auto recorded = [&](std::size_t i) {
    if (journal.state[i] != PairState::Unknown) return journal.state[i] == PairState::Done;
    if (i < journal.processed) return true;
    if (journal.ended) return false;
    const std::string_view source = journal.Source(i), target = journal.ActualTarget(i);
    return source != target && !Exists(source.data()) && Exists(target.data());
  };

  // The ways: a pair continues the way of the earlier pair that moved its file to its source.
  std::vector<std::size_t> next(n, SIZE_MAX);
  {
    std::unordered_map<std::string_view, std::size_t> last_at;
    last_at.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      if (!journal.file[i].known()) continue;
      const auto it = last_at.find(journal.Source(i));
      if (it != last_at.end() && journal.file[it->second] == journal.file[i]) {
        next[it->second] = i;
        now.way[i] = now.way[it->second];
        last_at.erase(it);
      }
      last_at.insert_or_assign(journal.ActualTarget(i), i);
    }
  }

  // A copy to another file system has an identity of its own: there the records and names tell.
  // The batch's targets mostly share one folder, whose device is looked up once.
  std::string folder_seen;
  std::uint64_t device_seen = 0;
  const auto device_of_folder = [&](std::string_view path) {
    const std::string_view folder = FolderOf(path);
    if (folder != folder_seen) {
      folder_seen = folder;
      struct stat st;
      device_seen = stat(folder_seen.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_dev) : 0;
    }
    return device_seen;
  };

  std::vector<std::size_t> way;
  for (std::size_t head = 0; head < n; ++head) {
    const FileId file = journal.file[head];
    if (now.way[head] != head) continue;  // walked with its way's first pair
    way.clear();
    for (std::size_t i = head; i != SIZE_MAX; i = next[i]) way.push_back(i);
    const std::uint64_t device =
        file.known() ? device_of_folder(journal.ActualTarget(way.back())) : 0;
    if (!file.known() || (device != 0 && device != file.device)) {
      for (const std::size_t i : way) now.pair[i] = recorded(i) ? PairNow::Done : PairNow::NotDone;
      continue;
    }
    // How many pairs of the way its file has gone through; -1: it is on its way no more.
    std::ptrdiff_t at = -1;
    for (std::size_t k = way.size(); k-- > 0 && at < 0;)
      if (IdentityOf(journal.ActualTarget(way[k]).data()) == file)
        at = static_cast<std::ptrdiff_t>(k) + 1;
    if (at < 0 && IdentityOf(journal.Source(head).data()) == file) at = 0;
    for (std::size_t k = 0; k < way.size(); ++k) {
      const std::size_t i = way[k];
      if (at >= 0) {
        now.pair[i] = static_cast<std::ptrdiff_t>(k) < at ? PairNow::Done : PairNow::NotDone;
      } else {
        const bool ran = journal.state[i] == PairState::Done ||
                         (journal.state[i] == PairState::Unknown && i < journal.processed);
        now.pair[i] = ran ? PairNow::Lost : PairNow::NotDone;
      }
    }
  }
  return now;
}

std::vector<std::string> JournalFiles() {
  const std::string folder = JournalFolder();
  std::vector<std::string> files;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return files;
  const std::string_view suffix(kSuffix);
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix)
      files.push_back(folder + "/" + std::string(name));
  }
  closedir(dir);
  std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
    const std::uint64_t sa = Sequence(a), sb = Sequence(b);
    return sa != sb ? sa < sb : a < b;
  });
  return files;
}

bool IsHeld(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}

}  // namespace detail
}  // namespace shell
