#include "platform/shell/Trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/files/Paths.h"
#include "platform/shell/FileTransfer.h"
#include "platform/shell/PercentEscape.h"
#include "platform/text/Utf8.h"
#include "platform/xdg/Xdg.h"

namespace shell::trash {
namespace {

using detail::AbsolutePath;
using detail::CurrentFolder;

// A trash folder with its files/ and info/ folders, all private to the user.
int PrepareTrash(const std::string& folder) {
  if (int error = detail::MakeFolders(folder, nullptr)) return error;
  for (const char* part : {"/files", "/info"}) {
    const std::string path = folder + part;
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

// A top-level trash must be a real folder of the user: a link planted there by someone else could
// otherwise send the user's files anywhere.
bool OwnFolder(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid();
}

std::string TopLevelTrash(const std::string& path, dev_t device) {
  char resolved[PATH_MAX];
  const std::string parent(detail::FolderOf(path));
  if (!realpath(parent.c_str(), resolved)) return "";
  std::string top = resolved;
  while (top != "/") {
    const std::string up(detail::FolderOf(top));
    struct stat st;
    if (stat(up.c_str(), &st) != 0 || st.st_dev != device) break;
    top = up;
  }
  if (top == "/") top.clear();
  const std::string uid = std::to_string(getuid());
  // An administrator's shared $topdir/.Trash (sticky, not a link) comes first.
  struct stat shared;
  const std::string shared_trash = top + "/.Trash";
  if (lstat(shared_trash.c_str(), &shared) == 0 && S_ISDIR(shared.st_mode) &&
      (shared.st_mode & S_ISVTX)) {
    const std::string own = shared_trash + "/" + uid;
    if (mkdir(own.c_str(), 0700) == 0 || errno == EEXIST)
      if (OwnFolder(own) && PrepareTrash(own) == 0) return own;
  }
  const std::string own = top + "/.Trash-" + uid;
  if (mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return "";
  if (!OwnFolder(own) || PrepareTrash(own) != 0) return "";
  return own;
}

std::string Now() {
  const std::time_t now = std::time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

// The file's name, shortened (never inside a UTF-8 sequence) so that NAME.trashinfo still fits
// the file system with a number added.
std::string FittingName(std::string_view name) {
  constexpr std::size_t kLongest = NAME_MAX - (sizeof(".trashinfo") - 1);
  std::string base(name);
  if (base.size() > kLongest) {
    while (base.size() > kLongest - 16) base.resize(base.size() - text::LastCharLength(base));
  }
  return base;
}

}  // namespace

std::string HomeTrash() { return xdg::DataHome() + "/Trash"; }

namespace {

// The top directory of a top-level trash ($topdir/.Trash-$uid or $topdir/.Trash/$uid), "" for
// the root; its entries' paths are relative to it, so that the volume can be mounted elsewhere.
std::string_view TopDirOf(std::string_view trash) {
  std::string_view top = detail::FolderOf(trash);
  if (files::NamePart(trash).rfind(".Trash-", 0) != 0) top = detail::FolderOf(top);
  return top == "/" ? std::string_view() : top;
}

int WriteInfo(const std::string& trash, const std::string& path, const std::string& original) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  std::string content = "[Trash Info]\nPath=";
  std::string_view written = original;
  if (trash != HomeTrash()) {
    const std::string_view top = TopDirOf(trash);
    if (written.size() > top.size() + 1 && written.substr(0, top.size()) == top &&
        written[top.size()] == '/')
      written.remove_prefix(top.size() + 1);
  }
  detail::AppendEscaped(content, written, detail::kUriPathBytes);
  content += "\nDeletionDate=" + Now() + "\n";
  int error = 0;
  if (write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
    error = errno ? errno : EIO;
  close(fd);
  if (error) unlink(path.c_str());
  return error;
}

// Under the file's own name, else "name (2).ext" and so on: the first name free in files/ whose
// .trashinfo this call could create.
int ReserveIn(const std::string& folder, const std::string& original, bool is_folder,
              Entry* entry) {
  const std::string name = FittingName(files::NamePart(original));
  return detail::TakeFreeName(name, is_folder, 1, [&](const std::string& candidate_name) {
    Entry candidate{folder, candidate_name, original};
    if (detail::Exists(candidate.FilePath().c_str())) return EEXIST;
    if (const int error = WriteInfo(folder, candidate.InfoPath(), original)) return error;
    *entry = std::move(candidate);
    return 0;
  });
}

// The space a trashed folder takes, counted as du -B1 counts it: the blocks of everything in it.
std::uint64_t DiskUsage(const std::string& path) {
  std::uint64_t bytes = 0;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(
           path, std::filesystem::directory_options::skip_permission_denied, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    struct stat st;
    if (lstat(it->path().c_str(), &st) == 0)
      bytes += static_cast<std::uint64_t>(st.st_blocks) * 512;
  }
  struct stat top;
  if (lstat(path.c_str(), &top) == 0) bytes += static_cast<std::uint64_t>(top.st_blocks) * 512;
  return bytes;
}

// The trash's cache of its folders' sizes (TRASH/directorysizes: "SIZE MTIME NAME" a line, the
// name percent-escaped, MTIME that of the entry's .trashinfo), which file managers read to show
// the trash's size without walking it: the entry's line is written for a folder that went in,
// and dropped for one that came out. Rewritten aside and renamed over, so that a reader never
// sees half of it; a cache that cannot be written costs nothing but its freshness.
void UpdateDirectorySize(const Entry& entry, bool add) {
  const std::string path = entry.folder + "/directorysizes";
  std::string escaped;
  detail::AppendEscaped(escaped, entry.name, detail::kUriPathBytes);
  std::string kept;
  {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      const std::size_t second = line.find(' ', line.find(' ') + 1);
      if (second == std::string::npos || line.compare(second + 1, std::string::npos, escaped) != 0)
        kept += line + "\n";
    }
  }
  if (add) {
    struct stat info;
    if (stat(entry.InfoPath().c_str(), &info) != 0) return;
    kept += std::to_string(DiskUsage(entry.FilePath())) + " " + std::to_string(info.st_mtime) +
            " " + escaped + "\n";
  }
  const std::string temporary = path + ".new-" + std::to_string(getpid());
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const bool written = write(fd, kept.data(), kept.size()) == static_cast<ssize_t>(kept.size());
  close(fd);
  if (!written || rename(temporary.c_str(), path.c_str()) != 0) unlink(temporary.c_str());
}

}  // namespace

int Reserve(const std::string& path, Entry* entry) {
  if (path.empty()) return ENOENT;
  std::string original = AbsolutePath(path, path[0] == '/' ? std::string() : CurrentFolder());
  while (original.size() > 1 && original.back() == '/') original.pop_back();
  struct stat st;
  if (lstat(original.c_str(), &st) != 0) return errno;
  const bool is_folder = S_ISDIR(st.st_mode);

  const std::string home = HomeTrash();
  const int home_error = PrepareTrash(home);
  struct stat home_st;
  if (home_error == 0 && stat(home.c_str(), &home_st) == 0 && home_st.st_dev == st.st_dev)
    return ReserveIn(home, original, is_folder, entry);
  const std::string top = TopLevelTrash(original, st.st_dev);
  if (!top.empty() && ReserveIn(top, original, is_folder, entry) == 0) return 0;
  // No trash on the file's own file system: the home trash takes a copy.
  if (home_error) return home_error;
  return ReserveIn(home, original, is_folder, entry);
}

int Commit(const Entry& entry, int* original_left) {
  const int error =
      detail::MoveNoReplace(entry.original.c_str(), entry.FilePath().c_str(), original_left);
  if (error) {
    Forget(entry);
    return error;
  }
  struct stat st;
  if (lstat(entry.FilePath().c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    UpdateDirectorySize(entry, true);
  return 0;
}

void Forget(const Entry& entry) { unlink(entry.InfoPath().c_str()); }

int MoveToTrash(const std::string& path, Entry* entry, int* original_left) {
  *original_left = 0;
  if (int error = Reserve(path, entry)) return error;
  return Commit(*entry, original_left);
}

int Restore(const Entry& entry, int* trash_left) {
  const std::string file = entry.FilePath();
  int error = detail::MoveNoReplace(file.c_str(), entry.original.c_str(), trash_left);
  if (error == ENOENT && detail::Exists(file.c_str())) {
    if (int made = detail::MakeFolders(std::string(detail::FolderOf(entry.original)), nullptr))
      return made;
    error = detail::MoveNoReplace(file.c_str(), entry.original.c_str(), trash_left);
  }
  if (error) return error;
  if (!*trash_left) {
    Forget(entry);
    UpdateDirectorySize(entry, false);
  }
  return 0;
}

bool ReadInfo(const std::string& folder, const std::string& name, Entry* entry) {
  Entry found{folder, name, ""};
  std::ifstream in(found.InfoPath(), std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Path=", 0) == 0) {
      // A Path that does not decode names no file that can be put back.
      if (!detail::AppendUnescaped(found.original, std::string_view(line).substr(5))) return false;
      if (!found.original.empty() && found.original[0] != '/')
        found.original = std::string(TopDirOf(folder)) + "/" + found.original;
      *entry = std::move(found);
      return true;
    }
  }
  return false;
}

}  // namespace shell::trash
