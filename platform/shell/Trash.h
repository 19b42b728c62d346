// The desktop trash (the freedesktop.org layout): a trashed file sits in TRASH/files/NAME and its
// origin in TRASH/info/NAME.trashinfo. TRASH is the home trash ($XDG_DATA_HOME/Trash) for files on
// its file system, else the top-level trash of the file's mount ($topdir/.Trash/$uid or
// $topdir/.Trash-$uid), and the home trash again (by copying) when that cannot be used.
#pragma once

#include <string>

namespace shell::trash {

struct Entry {
  std::string folder;    // the trash: holds files/ and info/
  std::string name;      // unique in both
  std::string original;  // absolute path the file had

  std::string FilePath() const { return folder + "/files/" + name; }
  std::string InfoPath() const { return folder + "/info/" + name + ".trashinfo"; }
};

std::string HomeTrash();

// Moves the file, link or folder at path into the trash and tells where it went. Returns 0 or an
// errno value. Moving in across file systems copies: when the copy is in but the original cannot
// then be removed, the call still returns 0 (the trash holds the whole file) and *original_left
// tells why; what is left of the original stays in its place.
int MoveToTrash(const std::string& path, Entry* entry, int* original_left);

// MoveToTrash in two steps, so that the caller can record where the file goes before it goes:
// Reserve picks the trash and a unique name and writes the .trashinfo; Commit moves the file in
// (and drops the reservation when that fails).
int Reserve(const std::string& path, Entry* entry);
int Commit(const Entry& entry, int* original_left);
// Drops a reservation whose file never went in.
void Forget(const Entry& entry);

// Moves the entry back to its original path, never replacing anything (EEXIST when taken; the
// folders on the way are made again), and drops its .trashinfo. When it comes back by copying and
// the copy in the trash cannot then be removed, it is back all the same (0): *trash_left tells why,
// and the entry keeps its .trashinfo so that the leftover still shows in the trash.
int Restore(const Entry& entry, int* trash_left);

// The original path recorded in TRASH/info/NAME.trashinfo; false when there is no such entry.
bool ReadInfo(const std::string& folder, const std::string& name, Entry* entry);

}  // namespace shell::trash
