// The file-manager half of `shellmenu --install` and `--uninstall`: a context-menu entry that runs
// the host on the selected files, and one that undoes the last rename batch, in the user-level
// configuration of GNOME Files, Nemo, Caja, Dolphin and Thunar.
#pragma once

#include <string>
#include <vector>

namespace shellmenu {

// Adds both entries to every file manager; host is the absolute path of the shellmenu program.
// Running it again rewrites nothing that is already up to date. Returns one line per file for the
// command's report. Every file is read and checked before the first one is written, so a file
// that cannot be parsed (a malformed uca.xml) leaves all of them untouched; that, and any I/O
// failure, throws std::runtime_error naming the file. A host path that is not absolute, or holds
// control characters or bytes that are not UTF-8, throws std::invalid_argument.
std::vector<std::string> InstallFileManagerEntries(const std::string& host);

// Removes exactly what InstallFileManagerEntries adds: the files it wrote and its actions in
// uca.xml, leaving the user's own scripts and actions alone. Succeeds with an empty report when
// nothing is installed. Fails as above.
std::vector<std::string> UninstallFileManagerEntries();

}  // namespace shellmenu
