// The moves under the shell file operation, its undo and the trash: never replacing a name, and
// across file systems by copying. Functions return 0 or an errno value.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/win/WinDef.h"

namespace shell::detail {

// renameat2 with RENAME_NOREPLACE (on a file system without it: a check, then a plain rename).
int RenameNoReplace(const char* from, const char* to);
// The same for names in folders given by descriptors (AT_FDCWD: a path).
int RenameNoReplaceAt(int from_dir, const char* from, int to_dir, const char* to);

// Where a file is for the *at calls: a descriptor of its folder and its bare name, or AT_FDCWD and
// the whole path.
struct FileAt {
  int dir;
  const char* name;
};

// The folders of one batch, each opened once without following a link in its own name, so that
// the moves and the looks at their files name each file by its bare name in a folder that stays
// the one opened: the kernel walks no path per file, and a folder of the path swapped for a link
// mid-batch does not lead a move elsewhere. A folder that cannot be opened so (missing, named
// through a link) is reached by its path, as it always was.
class FolderHandles {
 public:
  FolderHandles() = default;
  ~FolderHandles();
  FolderHandles(const FolderHandles&) = delete;
  FolderHandles& operator=(const FolderHandles&) = delete;
  // path: null-terminated (the name returned points into it).
  FileAt Locate(std::string_view path);

 private:
  // A selection from a search may span thousands of folders: past this many the others are
  // reached by their paths, so that the batch never takes the descriptors that its journal, the
  // trash and the user's dialogs still need.
  static constexpr std::size_t kMostOpen = 256;

  // Folder -> descriptor, -1 for one reached by its path.
  std::unordered_map<std::string, int> folders_;
  std::size_t open_ = 0;
  // Most batches have one folder: the last one found is asked first.
  std::string_view last_folder_;
  int last_fd_ = -1;
};

// For tests that stop a batch or its undo at a chosen move, as a kill would: hook runs before each
// rename (with false) and after each one that took place (with true). nullptr: none.
void SetRenameHook(void (*hook)(bool renamed));

// RenameNoReplace, or across file systems a copy (regular files with contents, mode and times,
// symbolic links as links, folders with everything in them) that is synced to disk and put in
// place under its name only when complete, after which the source is removed. Once the copy has
// the name the move is done (0): when the source then cannot be removed, *source_left tells why
// (else it is 0), and whatever could not be removed stays.
int MoveNoReplace(const char* from, const char* to, int* source_left);

// Removes a file, a link or a folder with everything in it. A folder is read through its own
// descriptor: one swapped for a link meanwhile is not followed.
int RemoveTree(const std::string& path);

// Creates folder and the missing folders on the way to it; appends each one created to created,
// outermost first.
int MakeFolders(const std::string& folder, std::vector<std::string>* created);

// Whether both names lead to the same file (lstat: links are not followed).
bool SameFile(const char* a, const char* b);
// Whether from and to are one entry of one folder: its name in another case (which a file system
// that ignores case reports as taken) or its folder by another path. Two hard links are not.
bool IsCaseChange(const std::string& from, const std::string& to);
bool Exists(const char* path);

// A one-line reason for an errno value of a move (its code: ErrorFromErrno).
std::string ErrorText(int error);

// path as an absolute path (not normalised) against the current folder cwd.
std::string AbsolutePath(std::string_view path, std::string_view cwd);
// The same into out, reusing its buffer.
void AbsolutePathInto(std::string_view path, std::string_view cwd, std::string& out);
std::string CurrentFolder();
// The part before the last "/" ("/" for "/x", "." for a bare name).
std::string_view FolderOf(std::string_view path);

// "name (n).ext"; a folder's name keeps its dots. A name that starts with its only dot has no
// extension.
std::string NumberedName(std::string_view name, unsigned n, bool is_folder);

// Offers take the name itself (when first < 2), then NumberedName(name, first), first + 1, ...
// until take returns something other than EEXIST or ENOTEMPTY, and returns that; EEXIST when the
// numbers run out.
int TakeFreeName(std::string_view name, bool is_folder, unsigned first,
                 const std::function<int(const std::string& candidate)>& take);

}  // namespace shell::detail
