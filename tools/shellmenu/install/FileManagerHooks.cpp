#include "tools/shellmenu/install/FileManagerHooks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// A file that is ours as a whole: written on install, deleted on uninstall.
struct OwnedFile {
  std::string manager;
  fs::path path;
  std::string content;
  fs::perms perms;
};

// Caja reads its scripts folder by itself, while its actions need the caja-actions extension,
// which Debian 12's MATE packages do not pull in; so Caja gets scripts, as GNOME Files does.
// Dolphin only offers a service menu from the user's folder when the file is executable.
std::vector<OwnedFile> OwnedFiles(const std::string& host) {
  const fs::path data = xdg::DataHome(), config = xdg::ConfigHome();
  const fs::path nautilus = data / "nautilus/scripts", caja = config / "caja/scripts";
  const fs::path nemo = data / "nemo/actions", dolphin = data / "kio/servicemenus";
  const std::string rename_label(hooks::kRenameLabel), undo_label(hooks::kUndoLabel);
  return {
      {"GNOME Files", nautilus / rename_label, hooks::ScriptText(host, Entry::kRename),
       kExecutable},
      {"GNOME Files", nautilus / undo_label, hooks::ScriptText(host, Entry::kUndo), kExecutable},
      {"Nemo", nemo / "quillon-rename.nemo_action", hooks::NemoActionText(host, Entry::kRename),
       kReadable},
      {"Nemo", nemo / "quillon-undo.nemo_action", hooks::NemoActionText(host, Entry::kUndo),
       kReadable},
      {"Caja", caja / rename_label, hooks::ScriptText(host, Entry::kRename), kExecutable},
      {"Caja", caja / undo_label, hooks::ScriptText(host, Entry::kUndo), kExecutable},
      {"Dolphin", dolphin / "quillon-rename.desktop", hooks::ServiceMenuText(host, Entry::kRename),
       kExecutable},
      {"Dolphin", dolphin / "quillon-undo.desktop", hooks::ServiceMenuText(host, Entry::kUndo),
       kExecutable},
  };
}

fs::path UcaFile() { return fs::path(xdg::ConfigHome()) / "Thunar/uca.xml"; }

std::vector<hooks::UcaAction> UcaActions(const std::string& host) {
  return {
      {"shellmenu-quillon-rename", "edit-rename", std::string(hooks::kRenameLabel),
       hooks::ThunarCommand(host, Entry::kRename), "Rename the selected files in one batch"},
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

}  // namespace

std::vector<std::string> InstallFileManagerEntries(const std::string& host) {
  CheckHost(host);
  std::vector<Change> plan;
  std::vector<std::string> report;
  for (const OwnedFile& file : OwnedFiles(host)) {
    std::string old;
    const Found found = Inspect(file.path, &old);
    if (found == Found::kNothing) {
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
  const std::string merged = MergedUca(uca, old.value_or(""), UcaActions(host), true);
  if (!old) {
    plan.push_back({uca, merged, kReadable});
    report.push_back(Line("created", uca, "Thunar"));
  } else if (merged == *old) {
    report.push_back(Line("unchanged", uca, "Thunar"));
  } else {
    plan.push_back({uca, merged, PermissionsOf(uca)});
    report.push_back(Line("updated", uca, "Thunar"));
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
  if (const std::optional<std::string> old = ReadIfPresent(uca)) {
    const std::string merged = MergedUca(uca, *old, UcaActions("/"), false);
    if (merged != *old) {
      plan.push_back({uca, merged, PermissionsOf(uca)});
      report.push_back(Line("removed the entries from", uca, "Thunar"));
    }
  }

  Apply(plan);
  return report;
}

}  // namespace shellmenu
