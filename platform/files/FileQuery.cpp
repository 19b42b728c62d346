#include "platform/files/FileQuery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "platform/text/Utf8.h"

namespace {

// The folded form of s in out. Most names are ASCII: those skip the Unicode folding and its
// allocations.
void FoldInto(std::string_view s, std::string& out) {
  if (!text::IsAscii(s)) {
    out = text::FoldCase(s);
    return;
  }
  out.assign(s);
  for (char& c : out) c = text::AsciiLower(c);
}

// "*" and "?" over folded texts. The last "*" seen is the only backtracking point, so the cost
// stays linear in practice.
bool GlobMatch(std::string_view name, std::string_view pattern) {
  std::size_t n = 0, p = 0;
  std::size_t star = std::string_view::npos, star_name = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = ++p;
      star_name = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n += text::CharLength(name, n);
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star;
      star_name += text::CharLength(name, star_name);
      n = star_name;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool MatchesFolded(std::string_view name, std::string_view pattern) {
  if (GlobMatch(name, pattern)) return true;
  // "name.*" stands for "name" with any extension, and for "name" without one.
  return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
         GlobMatch(name, pattern.substr(0, pattern.size() - 2));
}

// A symbolic link is described as the link itself; one that leads to a folder carries the
// directory bit, as a link to a folder does on Windows, so that what passes over folders passes
// over it too.
DWORD Attributes(std::string_view name, unsigned mode, bool leads_to_folder) {
  DWORD attributes = 0;
  if (S_ISLNK(mode)) {
    attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    if (leads_to_folder) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  } else {
    if (S_ISDIR(mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (!(mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
  }
  if (!name.empty() && name[0] == '.' && name != "." && name != "..")
    attributes |= FILE_ATTRIBUTE_HIDDEN;
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// One search: the matching names of one read of the folder, reported one by one.
struct Search {
  int folder_fd = -1;
  std::string names;  // each name followed by a null character
  std::size_t next = 0;
};

std::mutex searches_mutex;
std::unordered_set<Search*>& LiveSearches() {
  static std::unordered_set<Search*> searches;
  return searches;
}

Search* FromHandle(HANDLE handle) {
  std::lock_guard lock(searches_mutex);
  auto* search = static_cast<Search*>(handle);
  return LiveSearches().count(search) ? search : nullptr;
}

// Fills data for the next name that still exists; false when none is left.
bool Report(Search& search, WIN32_FIND_DATAA* data) {
  while (search.next < search.names.size()) {
    const char* name = search.names.c_str() + search.next;
    const std::size_t length = std::strlen(name);
    search.next += length + 1;
    struct statx st;
    if (statx(search.folder_fd, name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) !=
        0)
      continue;  // gone since the folder was read
    std::memset(data, 0, sizeof *data);
    struct stat target;
    const bool leads_to_folder = S_ISLNK(st.stx_mode) &&
                                 fstatat(search.folder_fd, name, &target, 0) == 0 &&
                                 S_ISDIR(target.st_mode);
    data->dwFileAttributes =
        Attributes(std::string_view(name, length), st.stx_mode, leads_to_folder);
    // Not every file system keeps a birth time; the last write stands in for it there.
    const struct statx_timestamp& created =
        (st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_mtime;
    data->ftCreationTime = FileTimeFromUnix(created.tv_sec, created.tv_nsec);
    data->ftLastAccessTime = FileTimeFromUnix(st.stx_atime.tv_sec, st.stx_atime.tv_nsec);
    data->ftLastWriteTime = FileTimeFromUnix(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
    const std::uint64_t size = S_ISDIR(st.stx_mode) ? 0 : st.stx_size;
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    std::memcpy(data->cFileName, name, std::min<std::size_t>(length, MAX_PATH - 1));
    return true;
  }
  return false;
}

}  // namespace

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data) {
  if (!pattern || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const std::string_view text(pattern);
  const auto slash = text.rfind('/');
  std::string folder;
  std::string_view name_pattern = text;
  if (slash != std::string_view::npos) {
    folder.assign(text.substr(0, slash));
    if (folder.empty()) folder = "/";
    name_pattern = text.substr(slash + 1);
  } else {
    folder = ".";
  }

  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  DIR* dir = fdopendir(dup(fd));
  if (!dir) {
    SetLastError(ErrorFromErrno(errno));
    close(fd);
    return INVALID_HANDLE_VALUE;
  }
  auto search = std::make_unique<Search>();
  search->folder_fd = fd;
  std::string folded_pattern, folded_name;
  FoldInto(name_pattern, folded_pattern);
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    FoldInto(name, folded_name);
    if (!MatchesFolded(folded_name, folded_pattern)) continue;
    search->names.append(name).push_back('\0');
  }
  closedir(dir);

  if (!Report(*search, data)) {
    close(fd);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::lock_guard lock(searches_mutex);
  LiveSearches().insert(search.get());
  return search.release();
}

BOOL FindNextFileA(HANDLE handle, WIN32_FIND_DATAA* data) {
  Search* search = FromHandle(handle);
  if (!search || !data) {
    SetLastError(search ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!Report(*search, data)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  return TRUE;
}

BOOL FindClose(HANDLE handle) {
  Search* search = nullptr;
  {
    std::lock_guard lock(searches_mutex);
    auto it = LiveSearches().find(static_cast<Search*>(handle));
    if (it != LiveSearches().end()) {
      search = *it;
      LiveSearches().erase(it);
    }
  }
  if (!search) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  close(search->folder_fd);
  delete search;
  return TRUE;
}

DWORD GetFileAttributesA(LPCSTR path) {
  if (!path || !*path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  struct stat st;
  if (lstat(path, &st) != 0) {
    DWORD error = ErrorFromErrno(errno);
    if (errno == ENOENT) {
      // Windows tells a missing file from a missing folder on the way to it.
      std::string parent(path);
      while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
      const auto slash = parent.rfind('/');
      parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : parent.substr(0, slash));
      struct stat parent_st;
      if (stat(parent.c_str(), &parent_st) != 0 || !S_ISDIR(parent_st.st_mode))
        error = ERROR_PATH_NOT_FOUND;
    }
    SetLastError(error);
    return INVALID_FILE_ATTRIBUTES;
  }
  std::string_view name(path);
  while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  const auto slash = name.rfind('/');
  if (slash != std::string_view::npos) name = name.substr(slash + 1);
  struct stat target;
  const bool leads_to_folder =
      S_ISLNK(st.st_mode) && stat(path, &target) == 0 && S_ISDIR(target.st_mode);
  return Attributes(name, st.st_mode, leads_to_folder);
}

namespace files {

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  std::string folded_name, folded_pattern;
  FoldInto(name, folded_name);
  FoldInto(pattern, folded_pattern);
  return MatchesFolded(folded_name, folded_pattern);
}

namespace {

// A host that builds menus for a long time keeps the listing of the last folder it read, so that
// each menu of a large folder does not read it anew (10,000 entries cost the kernel several
// milliseconds). The listing is used again only while the folder is the same and unchanged: its
// modification time moves with every entry added, removed or renamed, and its change time also
// when that time is set back. A change within the clock's granularity of the reading could leave
// the time as it was, so a listing read less than kSettledSeconds after the folder's last change
// is not used again; nor is one of a network file system, whose times the client may cache.
constexpr const char* kKeepListings = "BRINDLEWORK_KEEP_FOLDER_LISTINGS";
constexpr time_t kSettledSeconds = 2;
constexpr std::size_t kMaxKeptBytes = std::size_t{16} << 20;

struct KeptListing {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{}, changed{};
  bool settled = false;
  std::string names;  // the entries other than folders, each ending in a NUL
};

std::mutex kept_mutex;
KeptListing kept;

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool LocalFileSystem(int fd) {
  struct statfs info {};
  if (fstatfs(fd, &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x9123683E:  // btrfs
    case 0x58465342:  // xfs
    case 0x01021994:  // tmpfs
    case 0xF2F52010:  // f2fs
      return true;
    default:
      return false;
  }
}

bool IsFolderEntry(int fd, const dirent* entry) {
  if (entry->d_type != DT_UNKNOWN) return entry->d_type == DT_DIR;
  struct stat st;
  return fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void ForEachBaseNameAfter(const std::string& folder, std::string_view prefix,
                          const std::function<void(std::string_view rest)>& found) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  const int fd = dirfd(dir);
  std::string folded_prefix, folded;
  FoldInto(prefix, folded_prefix);
  // The base names of an entry that begin with the prefix, unless it is a folder (asked only of a
  // name that begins so, for an unknown type costs a look at the entry).
  const auto take = [&](std::string_view name, const dirent* entry) {
    FoldInto(name, folded);
    if (!std::string_view(folded).starts_with(folded_prefix)) return;
    if (entry && IsFolderEntry(fd, entry)) return;
    const std::string_view rest = std::string_view(folded).substr(folded_prefix.size());
    for (std::size_t dot = rest.find('.'); dot != std::string_view::npos;
         dot = rest.find('.', dot + 1))
      found(rest.substr(0, dot));
    found(rest);
  };
  // An ASCII byte folds to itself or its lower case alone: most names are passed over on their
  // first byte, unfolded.
  const auto passed_over = [&](std::string_view name) {
    return !folded_prefix.empty() && text::IsAscii(name.substr(0, 1)) &&
           text::AsciiLower(name[0]) != folded_prefix[0];
  };

  struct stat info {};
  const bool keep = std::getenv(kKeepListings) && fstat(fd, &info) == 0 && LocalFileSystem(fd);
  std::unique_lock lock(kept_mutex, std::defer_lock);
  if (keep) {
    lock.lock();
    if (kept.settled && kept.device == info.st_dev && kept.inode == info.st_ino &&
        SameTime(kept.modified, info.st_mtim) && SameTime(kept.changed, info.st_ctim)) {
      closedir(dir);
      for (std::size_t at = 0; at < kept.names.size();) {
        const std::size_t end = kept.names.find('\0', at);
        const std::string_view name(kept.names.data() + at, end - at);
        at = end + 1;
        if (!passed_over(name)) take(name, nullptr);
      }
      return;
    }
    kept = KeptListing{info.st_dev,
                       info.st_ino,
                       info.st_mtim,
                       info.st_ctim,
                       info.st_mtim.tv_sec + kSettledSeconds < time(nullptr),
                       {}};
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (keep) {
      if (IsFolderEntry(fd, entry)) continue;
      if (kept.names.size() + name.size() < kMaxKeptBytes) {
        kept.names.append(name);
        kept.names += '\0';
      } else {
        kept.settled = false;  // too large to keep
      }
      if (!passed_over(name)) take(name, nullptr);
      continue;
    }
    if (!passed_over(name)) take(name, entry);
  }
  closedir(dir);
}

}  // namespace files
