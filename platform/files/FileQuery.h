// File queries in the manner of the Windows file functions.
//
// Patterns use "*" and "?" and match without regard to case; "name.*" also matches "name" itself.
// "." and ".." are never reported.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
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

// Reads folder once (a path without a trailing "/"; "" is the current folder) and calls found with
// the rest of each base name of its entries, other than folders, that begins with prefix without
// regard to case. A base name is what FindFirstFileA(folder + "/" + base + ".*") matches: the whole
// name, and each part of it that ends before a dot. The rest is folded ("" when the base name is
// prefix itself). A folder that cannot be read has no entries. Where the environment names
// BRINDLEWORK_KEEP_FOLDER_LISTINGS (a long-lived host sets it for itself), the listing of the last
// folder read is kept and used again while that folder is the same and unchanged.
void ForEachBaseNameAfter(const std::string& folder, std::string_view prefix,
                          const std::function<void(std::string_view rest)>& found);

}  // namespace files
