// The file-manager half of `shellmenu --install` and `--uninstall`, in the user-level configuration
// of GNOME Files, Nemo, Caja, Dolphin and Thunar. A file manager whose extension binding is
// installed gets the adapter that shows the host's menu among its own items; one without gets two
// entries of its own: one that runs the host's popup on the selected files, and one that undoes the
// last rename batch.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace shellmenu {

// What the file managers of this system can load, by their names as the report gives them
// ("GNOME Files", "Nemo", "Caja", "Thunar", "Dolphin").
struct MenuSupport {
  std::set<std::string> python_bindings;  // a Python binding loads a user's extensions
  std::set<std::string> system_adapters;  // the suite's package gave them their adapter
};

// Looks at the installed bindings and the package's adapters.
MenuSupport DetectMenuSupport();

// One line per file manager: which kind of menu it gets, and how it loads it.
std::vector<std::string> MenuSummary(const MenuSupport& support);

// Adds both entries to every file manager; host is the absolute path of the shellmenu program.
// Running it again rewrites nothing that is already up to date. Returns one line per file for the
// command's report. Every file is read and checked before the first one is written, so a file
// that cannot be parsed (a malformed uca.xml) leaves all of them untouched; that, and any I/O
// failure, throws std::runtime_error naming the file. A host path that is not absolute, or holds
// control characters or bytes that are not UTF-8, throws std::invalid_argument.
// Where support says that a file manager loads the adapter, it gets that instead of the two
// entries (and its old entries go); where the package gave it the adapter, it gets nothing of the
// user's own.
std::vector<std::string> InstallFileManagerEntries(const std::string& host,
                                                   const MenuSupport& support = {});

// Removes exactly what InstallFileManagerEntries adds, of either kind: the files it wrote and its
// actions in uca.xml, leaving the user's own scripts and actions alone. Succeeds with an empty report when
// nothing is installed. Fails as above.
std::vector<std::string> UninstallFileManagerEntries();

}  // namespace shellmenu
