#include "platform/shell/FileTransfer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/files/Paths.h"
#include "platform/text/Utf8.h"

namespace shell::detail {
namespace {

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

int SyncPath(const std::string& path, int flags) {
  Fd fd(open(path.c_str(), flags | O_RDONLY | O_CLOEXEC));
  if (fd.fd < 0) return errno;
  return fsync(fd.fd) == 0 ? 0 : errno;
}

int CopyContents(int from, int to) {
  // copy_file_range shares or clones blocks where the file systems can; plain reads otherwise.
  bool use_copy_range = true;
  while (true) {
    ssize_t n;
    if (use_copy_range) {
      n = copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        use_copy_range = false;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) return 0;
      continue;
    }
    char buffer[1 << 16];
    n = read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    for (ssize_t written = 0; written < n;) {
      const ssize_t w = write(to, buffer + written, static_cast<std::size_t>(n - written));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return errno;
      written += w;
    }
  }
}

// Whether two looks at a name saw one file: what was examined is what was opened.
bool SameInode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int CopyAt(int from_dir, const char* from_name, int to_dir, const char* to_name, bool* created);

int CopyRegular(int from_dir, const char* from_name, int to_dir, const char* to_name,
                const struct stat& seen, bool* created) {
  // O_NONBLOCK: a pipe put in the file's place meanwhile must not hold the copy up.
  Fd in(openat(from_dir, from_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (in.fd < 0) return errno;
  struct stat st;
  if (fstat(in.fd, &st) != 0) return errno;
  if (!S_ISREG(st.st_mode) || !SameInode(st, seen)) return EBUSY;  // replaced meanwhile
  Fd out(openat(to_dir, to_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.fd < 0) return errno;
  *created = true;
  if (int error = CopyContents(in.fd, out.fd)) return error;
  (void)!fchown(out.fd, st.st_uid, st.st_gid);  // only the owner's own groups or root can
  if (fchmod(out.fd, st.st_mode & 07777) != 0) return errno;
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (futimens(out.fd, times) != 0) return errno;
  return fsync(out.fd) == 0 ? 0 : errno;
}

// Both folders are read and written through their own descriptors: a folder swapped for a link
// meanwhile fails to open (O_NOFOLLOW) instead of leading the copy elsewhere.
int CopyFolder(int from_dir, const char* from_name, int to_dir, const char* to_name,
               const struct stat& seen, bool* created) {
  Fd from(openat(from_dir, from_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (from.fd < 0) return errno;
  struct stat st;
  if (fstat(from.fd, &st) != 0) return errno;
  if (!SameInode(st, seen)) return EBUSY;
  if (mkdirat(to_dir, to_name, 0700) != 0) return errno;
  *created = true;
  Fd to(openat(to_dir, to_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (to.fd < 0) return errno;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(fdopendir(from.fd), closedir);
  if (!dir) return errno;
  from.fd = -1;  // the stream owns it now
  while (true) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (!entry) break;
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    bool child_created = false;
    if (int error = CopyAt(dirfd(dir.get()), entry->d_name, to.fd, entry->d_name, &child_created))
      return error;
  }
  // A folder not read to its end must not pass for copied: its source is removed next.
  if (errno) return errno;
  (void)!fchown(to.fd, st.st_uid, st.st_gid);
  if (fchmod(to.fd, st.st_mode & 07777) != 0) return errno;
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (futimens(to.fd, times) != 0) return errno;
  return fsync(to.fd) == 0 ? 0 : errno;
}

// Copies from_name in from_dir to to_name in to_dir; *created tells whether to_name was made (when
// it was not, an EEXIST means that name was taken).
int CopyAt(int from_dir, const char* from_name, int to_dir, const char* to_name, bool* created) {
  *created = false;
  struct stat st;
  if (fstatat(from_dir, from_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (S_ISREG(st.st_mode)) return CopyRegular(from_dir, from_name, to_dir, to_name, st, created);
  if (S_ISDIR(st.st_mode)) return CopyFolder(from_dir, from_name, to_dir, to_name, st, created);
  if (S_ISLNK(st.st_mode)) {
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
    const ssize_t n = readlinkat(from_dir, from_name, target.data(), target.size());
    if (n < 0) return errno;
    target.resize(static_cast<std::size_t>(n));
    if (symlinkat(target.c_str(), to_dir, to_name) != 0) return errno;
    *created = true;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    utimensat(to_dir, to_name, times, AT_SYMLINK_NOFOLLOW);
    (void)!fchownat(to_dir, to_name, st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW);
    return 0;
  }
  if (S_ISFIFO(st.st_mode)) {
    if (mkfifoat(to_dir, to_name, st.st_mode & 07777) != 0) return errno;
    *created = true;
    return 0;
  }
  return EOPNOTSUPP;  // devices and sockets do not travel between file systems
}

// Temporary names tried for a copy in the making: more than one only when unfinished copies of
// crashed processes are left over under this process's id.
constexpr unsigned kTemporaryNames = 1000;

// Copies from to a temporary name beside to, then gives it its name: a crash never leaves a half
// copy under the target's name, and the name is taken without replacing anything.
int MoveAcross(const char* from, const char* to, int* source_left) {
  if (Exists(to)) return EEXIST;
  static std::atomic<unsigned> counter{0};
  const std::string target(to);
  const std::string_view folder = FolderOf(target);
  std::string temp;
  int error = EEXIST;
  for (unsigned tries = 0; tries < kTemporaryNames && error == EEXIST; ++tries) {
    char name[64];
    std::snprintf(name, sizeof name, "/.brindlework-copy-%ld-%u.part", static_cast<long>(getpid()),
                  counter++);
    temp = std::string(folder) + name;
    bool created = false;
    error = CopyAt(AT_FDCWD, from, AT_FDCWD, temp.c_str(), &created);
    if (error && created) {
      RemoveTree(temp);
      // Only the target's own name may answer EEXIST: the caller would take it for that.
      if (error == EEXIST) error = EBUSY;
      break;
    }
  }
  if (error == EEXIST) return EBUSY;  // every temporary name taken: nothing to do with the target
  if (error) return error;
  if (const int placed = RenameNoReplace(temp.c_str(), to)) {
    RemoveTree(temp);
    return placed;
  }
  SyncPath(std::string(folder), O_DIRECTORY);
  // The copy has the name: the move is done, whatever becomes of the source.
  *source_left = RemoveTree(from);
  return 0;
}

// Removes name in dir; a folder through its own descriptor, so that one swapped for a link
// meanwhile fails to open (O_NOFOLLOW) instead of leading the removal elsewhere.
int RemoveAt(int dir, const char* name) {
  struct stat st;
  if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return unlinkat(dir, name, 0) == 0 ? 0 : errno;
  {
    const int fd = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    std::unique_ptr<DIR, int (*)(DIR*)> folder(fdopendir(fd), closedir);
    if (!folder) {
      const int error = errno;
      close(fd);
      return error;
    }
    // All names first: removing while reading could skip some.
    std::vector<std::string> children;
    while (true) {
      errno = 0;
      const dirent* entry = readdir(folder.get());
      if (!entry) break;
      const std::string_view child(entry->d_name);
      if (child != "." && child != "..") children.emplace_back(child);
    }
    if (errno) return errno;
    for (const std::string& child : children)
      if (int error = RemoveAt(dirfd(folder.get()), child.c_str())) return error;
  }
  return unlinkat(dir, name, AT_REMOVEDIR) == 0 ? 0 : errno;
}

// Whether the folder lists both names exactly as written: two entries, not one entry that a file
// system which ignores case finds under either. Unreadable: taken as two, so that the user is
// asked rather than told of a move that did nothing.
bool ListsBoth(const std::string& folder, std::string_view a, std::string_view b) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) return true;
  bool has_a = false, has_b = false;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name(entry->d_name);
    has_a = has_a || name == a;
    has_b = has_b || name == b;
  }
  return has_a && has_b;
}

void (*rename_hook)(bool renamed) = nullptr;

int RenameNoReplaceUnhooked(int from_dir, const char* from, int to_dir, const char* to) {
  if (renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) return 0;
  const int error = errno;
  if (error != EINVAL && error != ENOSYS) return error;
  // Some network and FUSE file systems refuse the flag (EINVAL also means "a folder into itself",
  // which the plain rename refuses again).
  struct stat st;
  if (fstatat(to_dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  if (errno != ENOENT) return error;
  return renameat(from_dir, from, to_dir, to) == 0 ? 0 : errno;
}

}  // namespace

void SetRenameHook(void (*hook)(bool renamed)) { rename_hook = hook; }

int RenameNoReplaceAt(int from_dir, const char* from, int to_dir, const char* to) {
  if (rename_hook) rename_hook(false);
  const int error = RenameNoReplaceUnhooked(from_dir, from, to_dir, to);
  if (rename_hook && error == 0) rename_hook(true);
  return error;
}

int RenameNoReplace(const char* from, const char* to) {
  return RenameNoReplaceAt(AT_FDCWD, from, AT_FDCWD, to);
}

FolderHandles::~FolderHandles() {
  for (const auto& [folder, fd] : folders_)
    if (fd >= 0) close(fd);
}

FileAt FolderHandles::Locate(std::string_view path) {
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // "." and ".." are no names of an entry: the path says what they mean.
  if (name.empty() || name == "." || name == "..") return {AT_FDCWD, path.data()};
  const std::string_view folder = slash == std::string_view::npos ? "."
                                  : slash == 0                    ? "/"
                                                                  : path.substr(0, slash);
  if (last_folder_.data() == nullptr || folder != last_folder_) {
    std::string key(folder);
    auto found = folders_.find(key);
    if (found == folders_.end()) {
      int fd = -1;
      if (open_ < kMostOpen) {
        fd = open(key.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) ++open_;
      }
      found = folders_.emplace(std::move(key), fd).first;
    }
    // The map's keys stay where they are while it grows.
    last_folder_ = found->first;
    last_fd_ = found->second;
  }
  return last_fd_ >= 0 ? FileAt{last_fd_, name.data()} : FileAt{AT_FDCWD, path.data()};
}

int MoveNoReplace(const char* from, const char* to, int* source_left) {
  *source_left = 0;
  const int error = RenameNoReplace(from, to);
  return error == EXDEV ? MoveAcross(from, to, source_left) : error;
}

int RemoveTree(const std::string& path) { return RemoveAt(AT_FDCWD, path.c_str()); }

int MakeFolders(const std::string& folder, std::vector<std::string>* created) {
  struct stat st;
  if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  if (errno != ENOENT) return errno;
  const std::string_view parent = FolderOf(folder);
  if (parent != folder && parent != "." && parent != "/")
    if (int error = MakeFolders(std::string(parent), created)) return error;
  if (mkdir(folder.c_str(), 0777) != 0) return errno == EEXIST ? 0 : errno;
  if (created) created->push_back(folder);
  return 0;
}

bool SameFile(const char* a, const char* b) {
  struct stat sa, sb;
  return lstat(a, &sa) == 0 && lstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool IsCaseChange(const std::string& from, const std::string& to) {
  const std::string_view from_name = files::NamePart(from), to_name = files::NamePart(to);
  if (!text::EqualsIgnoreCase(from_name, to_name)) return false;
  // One folder, however spelt: compared through links, as the names are looked up through them.
  const std::string folder(FolderOf(from));
  if (folder != FolderOf(to)) {
    struct stat a, b;
    if (stat(folder.c_str(), &a) != 0 || stat(std::string(FolderOf(to)).c_str(), &b) != 0 ||
        !SameInode(a, b))
      return false;
  }
  // Names equal to the byte are one entry; others are two when the folder lists both.
  return SameFile(from.c_str(), to.c_str()) &&
         (from_name == to_name || !ListsBoth(folder, from_name, to_name));
}

bool Exists(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

int TakeFreeName(std::string_view name, bool is_folder, unsigned first,
                 const std::function<int(const std::string& candidate)>& take) {
  for (unsigned n = first; n < 100000; ++n) {
    const int error = take(n < 2 ? std::string(name) : NumberedName(name, n, is_folder));
    if (error != EEXIST && error != ENOTEMPTY) return error;
  }
  return EEXIST;
}

std::string ErrorText(int error) {
  switch (error) {
    case ENOENT:
      return "The file or folder does not exist.";
    case ENOTDIR:
      return "A part of the path is not a folder.";
    case EACCES:
    case EPERM:
      return "Access is denied.";
    case EROFS:
      return "The file system is read-only.";
    case EBUSY:
    case ETXTBSY:
      return "The file or folder is in use.";
    case ENAMETOOLONG:
      return "The name is longer than the file system allows.";
    case EINVAL:
      return "This move is not possible (a folder cannot go into itself).";
    case EEXIST:
    case ENOTEMPTY:
      return "A file or folder of that name already exists.";
    case ENOSPC:
    case EDQUOT:
      return "There is not enough space on the disk.";
    case EOPNOTSUPP:
      return "This kind of file cannot be moved to another file system.";
    default:
      return std::string(std::strerror(error)) + ".";
  }
}

std::string CurrentFolder() {
  std::string cwd(PATH_MAX, '\0');
  while (!getcwd(cwd.data(), cwd.size())) {
    if (errno != ERANGE) return "/";
    cwd.resize(cwd.size() * 2);
  }
  cwd.resize(std::strlen(cwd.c_str()));
  return cwd;
}

std::string AbsolutePath(std::string_view path, std::string_view cwd) {
  std::string absolute;
  AbsolutePathInto(path, cwd, absolute);
  return absolute;
}

void AbsolutePathInto(std::string_view path, std::string_view cwd, std::string& out) {
  if (!path.empty() && path[0] == '/') {
    out.assign(path);
    return;
  }
  out.assign(cwd);
  if (out.empty() || out.back() != '/') out.push_back('/');
  out.append(path);
}

std::string_view FolderOf(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NumberedName(std::string_view name, unsigned n, bool is_folder) {
  auto dot = is_folder ? std::string_view::npos : name.rfind('.');
  if (dot == 0) dot = std::string_view::npos;
  const std::string_view stem = name.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot);
  return std::string(stem) + " (" + std::to_string(n) + ")" + std::string(extension);
}

}  // namespace shell::detail
