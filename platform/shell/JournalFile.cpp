#include "platform/shell/JournalFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>

#include "platform/shell/FileOperationJournal.h"
#include "platform/shell/FileTransfer.h"
#include "platform/shell/MoveBatch.h"
#include "platform/shell/PercentEscape.h"
#include "platform/xdg/Xdg.h"

namespace shell {

std::string JournalFolder() { return xdg::StateHome() + "/brindlework/fileops"; }

namespace detail {
namespace {

constexpr const char* kMagic = "brindlework-fileops 1";
constexpr const char* kSuffix = ".journal";
// Journals kept, the running one included.
constexpr std::size_t kKeptJournals = 10;
// Pairs between two progress records: a crash leaves at most this many to be judged from the file
// system, and a batch of 100,000 pairs makes a few thousand small writes.
constexpr std::size_t kPairsPerRecord = 64;
constexpr std::size_t kWriteChunk = 1 << 20;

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

void Prune(const std::string& folder) {
  std::vector<std::string> journals = JournalFiles();
  std::size_t excess =
      journals.size() + 1 > kKeptJournals ? journals.size() + 1 - kKeptJournals : 0;
  for (const std::string& journal : journals) {
    if (excess == 0) break;
    if (IsHeld(journal)) continue;  // another process is still running that batch
    unlink(journal.c_str());
    --excess;
  }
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

int JournalWriter::Create(const BatchPlan& plan, std::unique_ptr<JournalWriter>* out) {
  const std::string folder = JournalFolder();
  if (int error = MakeFolders(folder, nullptr)) return error;
  chmod(folder.c_str(), 0700);
  chmod(std::string(FolderOf(folder)).c_str(), 0700);
  Prune(folder);

  const auto now = std::chrono::system_clock::now().time_since_epoch();
  char name[80];
  std::snprintf(name, sizeof name, "/%020lld-%ld%s",
                static_cast<long long>(std::chrono::nanoseconds(now).count()),
                static_cast<long>(getpid()), kSuffix);
  const std::string path = folder + name;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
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

std::string_view JournalContents::ActualTarget(std::size_t i) const {
  const auto it = renamed.find(i);
  return it != renamed.end() ? std::string_view(it->second) : Target(i);
}

int ReadJournal(const std::string& path, JournalContents* out) {
  std::string data;
  {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    char chunk[1 << 16];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) data.append(chunk, static_cast<std::size_t>(n));
    const int error = n < 0 ? errno : 0;
    close(fd);
    if (error) return error;
  }
  JournalContents j;
  j.path = path;
  std::string source_folder, target_folder, unescaped[3];
  std::vector<std::size_t> broken;  // pairs whose plan lines are not well-formed
  bool source_folder_ok = true, target_folder_ok = true;
  std::vector<std::string_view> fields;
  bool magic = false;
  std::size_t start = 0;
  // Only whole lines count: a crash may have cut the last one short.
  for (std::size_t end; (end = data.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string_view line(data.data() + start, end - start);
    if (!magic) {
      if (line != kMagic) return EINVAL;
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
        bool ok = (count == 2 || count == 3) && source_folder_ok && target_folder_ok;
        if (ok) {
          j.names += source_folder;
          j.names += '/';
          ok = AppendUnescaped(j.names, fields[1]);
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
        } else {
          // The pair keeps its place, so that the records after the plan still find theirs, but
          // with no names it is never moved.
          j.names.resize(before);
          broken.push_back(j.size());
          j.source_at.push_back(j.names.size());
          j.target_at.push_back(j.names.size());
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
      case 'T':
        if (count == 5 && has_pair && texts(2))
          j.trashed.push_back({pair, {unescaped[0], unescaped[1], unescaped[2]}});
        break;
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
        if (count == 2 && ParseNumber(fields[1], &status)) j.undone = true;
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

std::vector<bool> DonePairs(const JournalContents& journal) {
  using PairState = JournalContents::PairState;
  std::vector<bool> done(journal.size(), false);
  if (!journal.plan_complete) return done;
  for (std::size_t i = 0; i < journal.size(); ++i) {
    if (journal.state[i] != PairState::Unknown) {
      done[i] = journal.state[i] == PairState::Done;
    } else if (i < journal.processed) {
      done[i] = true;
    } else if (!journal.ended) {
      const std::string_view source = journal.Source(i);
      const std::string_view target = journal.ActualTarget(i);
      done[i] = source != target && !Exists(source.data()) && Exists(target.data());
    }
  }
  return done;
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
  std::sort(files.begin(), files.end());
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
