// File queries in the manner of the Windows file functions.
//
// Patterns use "*" and "?" and match without regard to case; "name.*" also matches "name" itself.
// "." and ".." are never reported.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/win/WinDef.h"

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x0001;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x0002;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x0010;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x0020;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x0080;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x0400;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  char cFileName[MAX_PATH];  // a Linux name has at most 255 bytes, so it always fits
  char cAlternateFileName[14];
};

// pattern is a folder, "/", then a name pattern. Reads the folder once for the whole search.
HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data);
BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE search);

// Attributes of a file, folder or symbolic link (the link itself, with
// FILE_ATTRIBUTE_REPARSE_POINT, and FILE_ATTRIBUTE_DIRECTORY when it leads to a folder).
// FindFirstFileA reports the same.
DWORD GetFileAttributesA(LPCSTR path);

namespace files {

bool MatchesPattern(std::string_view name, std::string_view pattern);

// One read of a folder that answers the look-ups of a batch: "is there an entry named base.* and
// is any of them not a folder?" in constant time, however many names the batch looks up.
class FolderSnapshot {
 public:
  struct Match {
    bool any_file = false;    // an entry other than a folder matches
    bool any_folder = false;  // a folder matches
    bool found() const { return any_file || any_folder; }
  };

  // Reads folder (a path without a trailing "/"; "" is the current folder). A folder that cannot be
  // read gives an empty snapshot.
  static std::shared_ptr<const FolderSnapshot> Read(const std::string& folder);

  // What FindFirstFileA(folder + "/" + base + ".*") would find (base is taken literally).
  Match FindBaseName(std::string_view base) const;

 private:
  struct Private {};

 public:
  explicit FolderSnapshot(Private) {}

 private:
  void Add(std::uint64_t hash, bool is_folder);
  void Grow();

  // Keyed by a 64-bit hash of the folded base: a collision can only make a free name look taken.
  // An open-addressing table of 8 bytes a slot, at most half full: the hash with its two low bits
  // replaced by the Match bits (0 = empty slot), so a folder of 100,000 names costs a few MB.
  std::vector<std::uint64_t> slots_;
  std::size_t used_ = 0;
};

// Snapshots of the folders one batch looks into, each folder read at most once.
class FolderCache {
 public:
  const FolderSnapshot& Folder(const std::string& folder);

 private:
  std::unordered_map<std::string, std::shared_ptr<const FolderSnapshot>> folders_;
};

}  // namespace files
