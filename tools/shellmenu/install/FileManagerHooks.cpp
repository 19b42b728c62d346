#include "tools/shellmenu/install/FileManagerHooks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "platform/text/Utf8.h"
#include "platform/xdg/Xdg.h"
#include "tools/shellmenu/install/EntryFormats.h"
#include "tools/shellmenu/install/UcaXml.h"

namespace shellmenu {
namespace {

namespace fs = std::filesystem;
using hooks::Entry;

constexpr fs::perms kExecutable = fs::perms::owner_all | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read |
                                  fs::perms::others_exec;
constexpr fs::perms kReadable =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;

// A file that is ours as a whole: written on install, deleted on uninstall. An entry of the file
// manager's own runs the host; an adapter shows the host's menu among the file manager's items.
enum class Kind { kEntry, kAdapter };

struct OwnedFile {
  std::string manager;
  fs::path path;
  std::string content;
  fs::perms perms;
  Kind kind;
};

// The file managers whose Python binding loads our adapter: their name, the binding's folder below
// the data folders and the binding's name in the GObject repository.
struct Binding {
  const char* manager;
  const char* folder;
  const char* name;
};
constexpr Binding kBindings[] = {
    {"GNOME Files", "nautilus-python", "Nautilus"},
    {"Nemo", "nemo-python", "Nemo"},
    {"Caja", "caja-python", "Caja"},
    {"Thunar", "thunarx-python", "Thunarx"},
};
constexpr const char* kAdapterFile = "quillon_extension.py";
constexpr const char* kCoreManagers = "GNOME Files, Nemo, Caja, Thunar";

fs::path CoreFile() { return fs::path(xdg::DataHome()) / "brindlework/shellmenu/quillon_menu.py"; }

// Caja reads its scripts folder by itself, while its actions need the caja-actions extension,
// which Debian 12's MATE packages do not pull in; so Caja gets scripts, as GNOME Files does.
// Dolphin only offers a service menu from the user's folder when the file is executable.
std::vector<OwnedFile> OwnedFiles(const std::string& host) {
  const fs::path data = xdg::DataHome(), config = xdg::ConfigHome();
  const fs::path nautilus = data / "nautilus/scripts", caja = config / "caja/scripts";
  const fs::path nemo = data / "nemo/actions", dolphin = data / "kio/servicemenus";
  const std::string rename_label(hooks::kRenameLabel), undo_label(hooks::kUndoLabel);
  std::vector<OwnedFile> files = {
      {"GNOME Files", nautilus / rename_label, hooks::ScriptText(host, Entry::kRename), kExecutable,
       Kind::kEntry},
      {"GNOME Files", nautilus / undo_label, hooks::ScriptText(host, Entry::kUndo), kExecutable,
       Kind::kEntry},
      {"Nemo", nemo / "quillon-rename.nemo_action", hooks::NemoActionText(host, Entry::kRename),
       kReadable, Kind::kEntry},
      {"Nemo", nemo / "quillon-undo.nemo_action", hooks::NemoActionText(host, Entry::kUndo),
       kReadable, Kind::kEntry},
      {"Caja", caja / rename_label, hooks::ScriptText(host, Entry::kRename), kExecutable,
       Kind::kEntry},
      {"Caja", caja / undo_label, hooks::ScriptText(host, Entry::kUndo), kExecutable, Kind::kEntry},
      {"Dolphin", dolphin / "quillon-rename.desktop", hooks::ServiceMenuText(host, Entry::kRename),
       kExecutable, Kind::kEntry},
      {"Dolphin", dolphin / "quillon-undo.desktop", hooks::ServiceMenuText(host, Entry::kUndo),
       kExecutable, Kind::kEntry},
  };
  const std::string core = CoreFile().string();
  for (const Binding& binding : kBindings) {
    files.push_back({binding.manager, data / binding.folder / "extensions" / kAdapterFile,
                     hooks::AdapterText(binding.name, host, core), kReadable, Kind::kAdapter});
  }
  files.push_back({kCoreManagers, CoreFile(), hooks::AdapterCoreText(), kReadable, Kind::kAdapter});
  return files;
}

// How a file manager gets the menu: its adapter, installed by the user or by the package, or
// entries of its own.
enum class Way { kUserAdapter, kSystemAdapter, kEntries };

Way WayOf(const std::string& manager, const MenuSupport& support) {
  if (support.system_adapters.contains(manager)) return Way::kSystemAdapter;
  if (support.python_bindings.contains(manager)) return Way::kUserAdapter;
  return Way::kEntries;
}

bool Wanted(const OwnedFile& file, const MenuSupport& support) {
  if (file.manager == kCoreManagers) {
    for (const Binding& binding : kBindings)
      if (WayOf(binding.manager, support) == Way::kUserAdapter) return true;
    return false;
  }
  const Way way = WayOf(file.manager, support);
  return file.kind == Kind::kAdapter ? way == Way::kUserAdapter : way == Way::kEntries;
}

}  // namespace

std::vector<std::string> MenuSummary(const MenuSupport& support) {
  struct Manager {
    const char* name;
    const char* restart;
    const char* binding;  // the packages that give it the submenu in its own menu
  };
  const Manager managers[] = {
      {"GNOME Files", "nautilus -q", "python3-nautilus"},
      {"Nemo", "nemo -q", "nemo-python"},
      {"Caja", "caja -q", "python3-caja"},
      {"Thunar", "thunar -q", "thunarx-python and gir1.2-thunarx-3.0"},
      {"Dolphin", "close and open it again", "brindlework-dolphin"},
  };
  std::vector<std::string> lines;
  for (const Manager& m : managers) {
    std::string line = std::string(m.name) + ": ";
    switch (WayOf(m.name, support)) {
      case Way::kUserAdapter:
        line += "the Quillon... submenu in its own context menu, once restarted (" +
                std::string(m.restart) + ")";
        break;
      case Way::kSystemAdapter:
        line += "the Quillon... submenu in its own context menu, from the system's adapter";
        break;
      case Way::kEntries:
        line += "the entries \"Quillon...\" and \"Undo last Quillon rename\" (" +
                std::string(m.binding) + " would give the submenu in its own menu)";
        break;
    }
    lines.push_back(line);
  }
  return lines;
}

namespace {

bool Exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// Whether a library folder (/usr/lib, a multiarch folder such as /usr/lib/x86_64-linux-gnu, ...)
// holds the file tail.
bool AnyLibraryFolderHas(const std::string& tail) {
  for (const char* root : {"/usr/lib", "/usr/lib64", "/usr/local/lib"}) {
    if (Exists(fs::path(root) / tail)) return true;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root, ec)) {
      if (entry.is_directory(ec) &&
          entry.path().filename().string().find("-linux-") != std::string::npos &&
          Exists(entry.path() / tail))
        return true;
    }
  }
  return false;
}

fs::path UcaFile() { return fs::path(xdg::ConfigHome()) / "Thunar/uca.xml"; }

// The system's custom actions, which a user's own uca.xml replaces as a whole: a user who has none
// gets them in the one we write ("Open Terminal Here" and the like).
std::string SystemUca() {
  for (const std::string& dir : xdg::ConfigDirs()) {
    std::error_code ec;
    const fs::path path = fs::path(dir) / "Thunar/uca.xml";
    if (!fs::is_regular_file(path, ec)) continue;
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  return "";
}

std::vector<hooks::UcaAction> UcaActions(const std::string& host) {
  return {
      // Not for folders: Thunar gives a folder's action the folder shown when the click hits no
      // item, and the rename would rename that.
      {"shellmenu-quillon-rename", "edit-rename", std::string(hooks::kRenameLabel),
       hooks::ThunarCommand(host, Entry::kRename), "Rename the selected files in one batch", false},
      {"shellmenu-quillon-undo", "edit-undo", std::string(hooks::kUndoLabel),
       hooks::ThunarCommand(host, Entry::kUndo),
       "Give back their names to the files of the last rename batch"},
  };
}

// One step of the plan: a file written whole, or removed.
struct Change {
  fs::path path;
  std::optional<std::string> content;  // nullopt removes the file
  fs::perms perms = kReadable;
};

[[noreturn]] void Fail(const std::string& what, const fs::path& path, const std::string& why) {
  throw std::runtime_error("cannot " + what + " " + path.string() + ": " + why);
}

// The file's content, or nullopt when there is none; a folder or an unreadable file fails.
std::optional<std::string> ReadIfPresent(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) return std::nullopt;
  if (!fs::is_regular_file(status)) Fail("read", path, "it is not a regular file");
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("read", path, std::strerror(errno));
  std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) Fail("read", path, std::strerror(errno));
  return content;
}

// What stands at the name of one of our files: nothing, the file we wrote, or something of the
// user's (a script of that name, or a folder of scripts, which is a submenu).
enum class Found { kNothing, kOurs, kUsers };

Found Inspect(const fs::path& path, std::string* content) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) return Found::kNothing;
  if (!fs::is_regular_file(status)) return Found::kUsers;
  *content = ReadIfPresent(path).value_or("");
  return hooks::HasOwnerMarker(*content) ? Found::kOurs : Found::kUsers;
}

fs::perms PermissionsOf(const fs::path& path) {
  std::error_code ec;
  return fs::status(path, ec).permissions() & fs::perms::all;
}

// Written aside and renamed over the old file, so that a crash leaves the old file or the new
// one, never half of either. The temporary name starts with a dot and has no known extension, so
// no file manager takes it for an entry meanwhile.
void WriteAtomically(const fs::path& path, const std::string& content, fs::perms perms) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) Fail("create the folder of", path, ec.message());
  std::string temporary = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX"));
  const int fd = mkstemp(temporary.data());
  if (fd < 0) Fail("write", path, std::strerror(errno));
  std::size_t written = 0;
  bool ok = true;
  while (ok && written < content.size()) {
    const ssize_t n = write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) written += static_cast<std::size_t>(n);
  }
  ok = ok && fchmod(fd, static_cast<mode_t>(perms)) == 0 && fsync(fd) == 0;
  const int saved_errno = errno;
  ok = close(fd) == 0 && ok;
  if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
    const std::string why = std::strerror(ok ? errno : saved_errno);
    unlink(temporary.c_str());
    Fail("write", path, why);
  }
  // The rename itself must reach the disk too.
  if (const int dir = open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY); dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

void Apply(const std::vector<Change>& plan) {
  for (const Change& change : plan) {
    if (change.content) {
      WriteAtomically(change.path, *change.content, change.perms);
    } else {
      std::error_code ec;
      fs::remove(change.path, ec);
      if (ec) Fail("remove", change.path, ec.message());
    }
  }
}

std::string MergedUca(const fs::path& path, const std::string& document,
                      const std::vector<hooks::UcaAction>& ours, bool add) {
  try {
    return hooks::MergeUcaActions(document, ours, add);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error("cannot read Thunar's custom actions in " + path.string() + ", " +
                             e.what() + "; the file was left as it is");
  }
}

void CheckHost(const std::string& host) {
  if (host.empty() || host.front() != '/')
    throw std::invalid_argument("the program path must be absolute: " + host);
  for (unsigned char c : host) {
    if (c < 0x20 || c == 0x7f)
      throw std::invalid_argument("the program path holds a control character: " + host);
  }
  if (!text::IsValidUtf8(host))
    throw std::invalid_argument("the program path is not UTF-8, which menu files need: " + host);
}

std::string Line(const std::string& verb, const fs::path& path, const std::string& manager) {
  return verb + " " + path.string() + " (" + manager + ")";
}

std::string LeftAlone(const OwnedFile& file) {
  return Line("left alone", file.path, file.manager) + ": shellmenu did not write it";
}

// Our actions out of the user's uca.xml. A file left holding nothing of the user's (what the
// install made from the system's actions, or from none) goes, so that the system's show again.
void RemoveUcaActions(const fs::path& uca, const std::string& old, std::vector<Change>& plan,
                      std::vector<std::string>& report) {
  const std::vector<hooks::UcaAction> ours = UcaActions("/");
  const std::string merged = MergedUca(uca, old, ours, false);
  if (merged == old) return;
  const std::string system = SystemUca();
  const std::string made = MergedUca(uca, MergedUca(uca, system, ours, true), ours, false);
  if (merged == made || merged == system) {
    plan.push_back({uca, std::nullopt});
    report.push_back(Line("removed", uca, "Thunar"));
    return;
  }
  plan.push_back({uca, merged, PermissionsOf(uca)});
  report.push_back(Line("removed the entries from", uca, "Thunar"));
}

}  // namespace

MenuSupport DetectMenuSupport() {
  MenuSupport support;
  const bool gi = Exists("/usr/lib/python3/dist-packages/gi/__init__.py");
  const struct {
    const char* manager;
    std::vector<std::string> needs;  // below a library folder
  } bindings[] = {
      {"GNOME Files", {"nautilus/extensions-4/libnautilus-python.so"}},
      {"Nemo", {"nemo/extensions-3.0/libnemo-python.so"}},
      {"Caja", {"caja/extensions-2.0/libcaja-python.so"}},
      // Thunar's binding does not pull in the GObject description of Thunar's extension API.
      {"Thunar", {"thunarx-3/thunarx-python.so", "girepository-1.0/Thunarx-3.0.typelib"}},
  };
  for (const auto& binding : bindings) {
    bool all = gi;
    for (const std::string& need : binding.needs) all = all && AnyLibraryFolderHas(need);
    if (all) support.python_bindings.insert(binding.manager);
  }
  // A system adapter loads only where its binding does; elsewhere the entries stand in for it.
  for (const Binding& binding : kBindings) {
    if (!support.python_bindings.contains(binding.manager)) continue;
    for (const std::string& dir : xdg::DataDirs()) {
      if (Exists(fs::path(dir) / binding.folder / "extensions" / kAdapterFile))
        support.system_adapters.insert(binding.manager);
    }
  }
  // Dolphin finds plugins in Qt's folder and in those that QT_PLUGIN_PATH names.
  constexpr const char* kDolphinPlugin = "kf5/kfileitemaction/shellmenufileitemaction.so";
  bool dolphin = AnyLibraryFolderHas(std::string("qt5/plugins/") + kDolphinPlugin);
  const char* plugin_path = std::getenv("QT_PLUGIN_PATH");
  for (std::string_view rest = plugin_path ? plugin_path : ""; !dolphin && !rest.empty();) {
    const std::size_t colon = std::min(rest.find(':'), rest.size());
    if (colon > 0) dolphin = Exists(fs::path(rest.substr(0, colon)) / kDolphinPlugin);
    rest.remove_prefix(std::min(colon + 1, rest.size()));
  }
  if (dolphin) support.system_adapters.insert("Dolphin");
  return support;
}

std::vector<std::string> InstallFileManagerEntries(const std::string& host,
                                                   const MenuSupport& support) {
  CheckHost(host);
  std::vector<Change> plan;
  std::vector<std::string> report;
  for (const OwnedFile& file : OwnedFiles(host)) {
    std::string old;
    const Found found = Inspect(file.path, &old);
    if (!Wanted(file, support)) {
      // The other kind of menu for this file manager: ours goes, a file of the user's stays.
      if (found == Found::kOurs) {
        plan.push_back({file.path, std::nullopt});
        report.push_back(Line("removed", file.path, file.manager));
      }
    } else if (found == Found::kNothing) {
      plan.push_back({file.path, file.content, file.perms});
      report.push_back(Line("created", file.path, file.manager));
    } else if (found == Found::kUsers) {
      report.push_back(LeftAlone(file));
    } else if (old == file.content && PermissionsOf(file.path) == file.perms) {
      report.push_back(Line("unchanged", file.path, file.manager));
    } else {
      plan.push_back({file.path, file.content, file.perms});
      report.push_back(Line("updated", file.path, file.manager));
    }
  }

  const fs::path uca = UcaFile();
  const std::optional<std::string> old = ReadIfPresent(uca);
  const bool thunar_entries = WayOf("Thunar", support) == Way::kEntries;
  if (thunar_entries) {
    const std::string merged = MergedUca(uca, old.value_or(SystemUca()), UcaActions(host), true);
    if (!old) {
      plan.push_back({uca, merged, kReadable});
      report.push_back(Line("created", uca, "Thunar"));
    } else if (merged == *old) {
      report.push_back(Line("unchanged", uca, "Thunar"));
    } else {
      plan.push_back({uca, merged, PermissionsOf(uca)});
      report.push_back(Line("updated", uca, "Thunar"));
    }
  } else if (old) {
    RemoveUcaActions(uca, *old, plan, report);
  }

  Apply(plan);
  return report;
}

std::vector<std::string> UninstallFileManagerEntries() {
  std::vector<Change> plan;
  std::vector<std::string> report;
  for (const OwnedFile& file : OwnedFiles("/")) {
    std::string old;
    const Found found = Inspect(file.path, &old);
    if (found == Found::kOurs) {
      plan.push_back({file.path, std::nullopt});
      report.push_back(Line("removed", file.path, file.manager));
    } else if (found == Found::kUsers) {
      report.push_back(LeftAlone(file));
    }
  }

  const fs::path uca = UcaFile();
  if (const std::optional<std::string> old = ReadIfPresent(uca))
    RemoveUcaActions(uca, *old, plan, report);

  Apply(plan);
  return report;
}

}  // namespace shellmenu
