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
#include <cstdlib>

#include "platform/shell/FileOperationJournal.h"
#include "platform/shell/FileTransfer.h"
#include "platform/shell/MoveBatch.h"
#include "platform/text/Utf8.h"

namespace shell {

std::string JournalFolder() {
  const char* state_home = std::getenv("XDG_STATE_HOME");
  std::string base;
  if (state_home && *state_home == '/') {
    base = state_home;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home ? home : "") + "/.local/state";
  }
  return base + "/brindlework/fileops";
}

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


void AppendEscaped(std::string& out, std::string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < s.size();) {
    const auto byte = static_cast<unsigned char>(s[i]);
    if (byte >= 0x80) {
      if (const std::size_t n = text::SequenceLength(s, i)) {
        out.append(s.substr(i, n));
        i += n;
        continue;
      }
    } else if (byte >= 0x20 && byte != 0x7f && byte != '%') {
      out.push_back(s[i++]);
      continue;
    }
    out.push_back('%');
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 15]);
    ++i;
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void AppendUnescaped(std::string& out, std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
}

std::string Unescaped(std::string_view s) {
  std::string out;
  AppendUnescaped(out, s);
  return out;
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
      AppendEscaped(buffer, folder_s);
      buffer += '\n';
      source_folder = folder_s;
    }
    if (first || folder_t != target_folder) {
      buffer += "G\t";
      AppendEscaped(buffer, folder_t);
      buffer += '\n';
      target_folder = folder_t;
    }
    first = false;
    buffer += "R\t";
    AppendEscaped(buffer, name_s);
    if (name_t != name_s) {
      buffer += '\t';
      AppendEscaped(buffer, name_t);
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
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return errno;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    return error;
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
  AppendEscaped(buffer_, Absolute(target));
  buffer_ += '\n';
  Write();
}

void JournalWriter::Trashed(std::size_t pair, const trash::Entry& entry) {
  buffer_ += "T\t" + std::to_string(pair) + "\t";
  AppendEscaped(buffer_, entry.folder);
  buffer_ += '\t';
  AppendEscaped(buffer_, entry.name);
  buffer_ += '\t';
  AppendEscaped(buffer_, entry.original);
  buffer_ += '\n';
  Write();
}

void JournalWriter::MadeFolder(std::string_view folder) {
  buffer_ += "M\t";
  AppendEscaped(buffer_, Absolute(folder));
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
  std::string source_folder, target_folder;
  std::vector<std::string_view> fields;
  bool magic = false;
  std::size_t start = 0;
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
    std::size_t pair = 0;
    const bool has_pair =
        fields.size() >= 2 && ParseNumber(fields[1], &pair) && pair < j.state.size();
    switch (line.empty() ? '\0' : line[0]) {
      case 'B':
        if (fields.size() >= 5) {
          ParseNumber(fields[1], &j.operation);
          ParseNumber(fields[2], &j.flags);
          ParseNumber(fields[4], &j.started);
        }
        break;
      case 'F':
        if (fields.size() >= 2) source_folder = Unescaped(fields[1]);
        break;
      case 'G':
        if (fields.size() >= 2) target_folder = Unescaped(fields[1]);
        break;
      case 'R':
        if (fields.size() >= 2 && !j.plan_complete) {
          j.source_at.push_back(j.names.size());
          j.names += source_folder;
          j.names += '/';
          AppendUnescaped(j.names, fields[1]);
          j.names += '\0';
          j.target_at.push_back(j.names.size());
          j.names += target_folder;
          j.names += '/';
          AppendUnescaped(j.names, fields[fields.size() >= 3 ? 2 : 1]);
          j.names += '\0';
        }
        break;
      case 'P':
        j.plan_complete = true;
        j.state.assign(j.size(), JournalContents::PairState::Unknown);
        break;
      case 'D':
        if (fields.size() >= 2) {
          std::size_t n = 0;
          if (ParseNumber(fields[1], &n)) j.processed = std::max(j.processed, n);
        }
        break;
      case 'S':
        if (has_pair) j.state[pair] = JournalContents::PairState::Skipped;
        break;
      case 'K':
        if (has_pair) j.state[pair] = JournalContents::PairState::Done;
        break;
      case 'N':
        if (has_pair && fields.size() >= 3) j.renamed[pair] = Unescaped(fields[2]);
        break;
      case 'T':
        if (has_pair && fields.size() >= 5)
          j.trashed.push_back(
              {pair, {Unescaped(fields[2]), Unescaped(fields[3]), Unescaped(fields[4])}});
        break;
      case 'M':
        if (fields.size() >= 2) j.made_folders.push_back(Unescaped(fields[1]));
        break;
      case 'E':
        if (fields.size() >= 3) {
          j.ended = true;
          ParseNumber(fields[2], &j.processed);
        }
        break;
      case 'U':
        j.undone = true;
        break;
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
