// The moves under the shell file operation, its undo and the trash: never replacing a name, and
// across file systems by copying. Functions return 0 or an errno value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/win/WinDef.h"

namespace shell::detail {

// renameat2 with RENAME_NOREPLACE (on a file system without it: a check, then a plain rename).
int RenameNoReplace(const char* from, const char* to);

// RenameNoReplace, or across file systems a copy (regular files with contents, mode and times,
// symbolic links as links, folders with everything in them) that is synced to disk and put in
// place under its name only when complete, after which the source is removed.
int MoveNoReplace(const char* from, const char* to);

// Removes a file, a link or a folder with everything in it.
int RemoveTree(const std::string& path);

// Creates folder and the missing folders on the way to it; appends each one created to created,
// outermost first.
int MakeFolders(const std::string& folder, std::vector<std::string>* created);

// Whether both names lead to the same file (lstat: links are not followed).
bool SameFile(const char* a, const char* b);
bool Exists(const char* path);

// A one-line reason for an errno value of a move (its code: ErrorFromErrno).
std::string ErrorText(int error);

// path as an absolute path (not normalised) against the current folder cwd.
std::string AbsolutePath(std::string_view path, std::string_view cwd);
// The same into out, reusing its buffer.
void AbsolutePathInto(std::string_view path, std::string_view cwd, std::string& out);
std::string CurrentFolder();
// The part before the last "/" ("" for "/x", "." for a bare name) and the part after it.
std::string_view FolderOf(std::string_view path);
std::string_view NameOf(std::string_view path);

// "name (n).ext"; a folder's name keeps its dots. A name that starts with its only dot has no
// extension.
std::string NumberedName(std::string_view name, unsigned n, bool is_folder);

}  // namespace shell::detail
