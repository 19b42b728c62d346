#include "platform/registry/Autostart.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "platform/registry/Store.h"
#include "platform/registry/WinReg.h"
#include "platform/text/Utf8.h"
#include "platform/xdg/DesktopEntry.h"
#include "platform/xdg/Xdg.h"

namespace registry::autostart {
namespace {
namespace fs = std::filesystem;

// Marks the entries this module wrote, so that a user's own entry of the same name is left alone.
constexpr std::string_view kOwnerKey = "X-Brindlework-RunValue=";

fs::path AutostartFolder() { return fs::path(xdg::ConfigHome()) / "autostart"; }

// Windows splits the arguments after the program: white space separates them, double quotes group,
// 2n backslashes before a quote give n and the quote groups, 2n+1 give n and a literal quote.
std::vector<std::string> SplitCommandLine(std::string_view s) {
  std::vector<std::string> words;
  std::size_t i = 0;
  const auto skip_blanks = [&] {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  };
  skip_blanks();
  std::string program;
  if (i < s.size() && s[i] == '"') {
    const std::size_t close = s.find('"', i + 1);
    program = s.substr(i + 1, close == std::string_view::npos ? close : close - i - 1);
    i = close == std::string_view::npos ? s.size() : close + 1;
  } else {
    // Unquoted, the program ends at the first blank after which the text before it names a file,
    // as Windows resolves "C:\Program Files\x.exe": a path with a blank is written unquoted.
    const auto word_end = [&s](std::size_t from) {
      while (from < s.size() && s[from] != ' ' && s[from] != '\t') ++from;
      return from;
    };
    std::size_t end = word_end(i);
    for (std::size_t e = end;; e = word_end(e + 1)) {
      std::error_code ec;
      if (fs::is_regular_file(fs::path(std::string(s.substr(i, e - i))), ec)) {
        end = e;
        break;
      }
      if (e >= s.size()) break;
    }
    program = s.substr(i, end - i);
    i = end;
  }
  words.push_back(program);
  for (;;) {
    skip_blanks();
    if (i >= s.size()) break;
    std::string word;
    bool quoted = false;
    while (i < s.size()) {
      const char c = s[i];
      if (!quoted && (c == ' ' || c == '\t')) break;
      if (c == '\\') {
        std::size_t n = 0;
        while (i < s.size() && s[i] == '\\') ++n, ++i;
        if (i < s.size() && s[i] == '"') {
          word.append(n / 2, '\\');
          if (n % 2) word += '"', ++i;
        } else {
          word.append(n, '\\');
        }
      } else if (c == '"') {
        if (quoted && i + 1 < s.size() && s[i + 1] == '"') {
          word += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        word += c;
        ++i;
      }
    }
    words.push_back(word);
  }
  return words;
}

// %NAME% from the environment, as Windows expands REG_EXPAND_SZ; unknown names stay as written.
std::string ExpandEnvironment(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t close = s[i] == '%' ? s.find('%', i + 1) : std::string_view::npos;
    if (close == std::string_view::npos) {
      out += s[i++];
      continue;
    }
    const std::string name(s.substr(i + 1, close - i - 1));
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    if (value) {
      out += value;
      i = close + 1;
    } else {
      out += s.substr(i, close - i);
      i = close;
    }
  }
  return out;
}

// The value name an entry was written for, or nullopt when the file is not one of ours.
std::optional<std::string> EntryOwner(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(kOwnerKey, 0) == 0)
      return xdg::ReadDesktopEntryValue(line.substr(kOwnerKey.size()));
  }
  return std::nullopt;
}

// The entries this module wrote for the value, found by the name they carry, not by their file's
// name: values whose names differ only in blanks and signs share a file name, and each keeps its
// own entry.
std::vector<fs::path> OwnEntries(std::string_view folded_name) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& item : fs::directory_iterator(AutostartFolder(), ec)) {
    if (item.path().extension() != ".desktop") continue;
    const auto owner = EntryOwner(item.path());
    if (owner && text::FoldCase(*owner) == folded_name) found.push_back(item.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// A file for a new entry: the value's file name, or with "-2", "-3", ... where that is taken.
fs::path FreeEntryFile(std::string_view value_name) {
  const std::string name = EntryFileName(value_name);
  const std::string stem = name.substr(0, name.size() - std::string_view(".desktop").size());
  fs::path file = AutostartFolder() / name;
  std::error_code ec;
  for (int n = 2; fs::exists(fs::symlink_status(file, ec)); ++n)
    file = AutostartFolder() / (stem + "-" + std::to_string(n) + ".desktop");
  return file;
}

// The value of key= in an entry's text, "" when absent.
std::string KeyValue(const std::string& text, std::string_view key) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 &&
        line[key.size()] == '=')
      return line.substr(key.size() + 1);
  return "";
}

void WriteEntry(const fs::path& file, const std::string& name, const std::string& command) {
  const std::string shown = xdg::DesktopEntryValue(name.empty() ? "(Default)" : name);
  const std::string exec = xdg::DesktopEntryValue(ExecLine(command));
  // The same program under the same name: the entry stays as it is, with the switch that the
  // desktop's session settings may have written into it (Hidden=true, or
  // X-GNOME-Autostart-enabled=false), which a rewrite would turn on again.
  {
    std::ifstream in(file, std::ios::binary);
    const std::string old{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in && KeyValue(old, "Exec") == exec && KeyValue(old, "Name") == shown) return;
  }
  std::ostringstream entry;
  entry << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=" << shown << "\n"
        << "Exec=" << exec << "\n"
        << "X-GNOME-Autostart-enabled=true\n"
        << kOwnerKey << xdg::DesktopEntryValue(name) << "\n";
  fs::create_directories(file.parent_path());
  // Written aside and renamed, so that a session starting now never reads half an entry.
  const fs::path temporary = file.string() + ".tmp" + std::to_string(getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << entry.str();
    if (!out.flush()) throw std::runtime_error("cannot write " + temporary.string());
  }
  fs::rename(temporary, file);
}

std::optional<store::ValueEntry> StoredRunValue(std::string_view folded_name) {
  for (const std::int64_t root : {store::kCurrentUserId, store::kLocalMachineId}) {
    std::optional<std::int64_t> id = root;
    for (const auto& component : RunKeyPath()) {
      id = store::FindChild(*id, component);
      if (!id) break;
    }
    if (!id) continue;
    if (auto value = store::GetValue(*id, folded_name)) return value;
  }
  return std::nullopt;
}

}  // namespace

const std::vector<std::string>& RunKeyPath() {
  static const std::vector<std::string> path{"software", "microsoft", "windows", "currentversion",
                                             "run"};
  return path;
}

bool IsRunKey(std::int64_t root_id, const std::vector<std::string>& folded_path) {
  return (root_id == store::kCurrentUserId || root_id == store::kLocalMachineId) &&
         folded_path == RunKeyPath();
}

bool ContainsRunKey(std::int64_t root_id, const std::vector<std::string>& folded_path) {
  if (root_id != store::kCurrentUserId && root_id != store::kLocalMachineId) return false;
  const auto& run = RunKeyPath();
  return folded_path.size() <= run.size() &&
         std::equal(folded_path.begin(), folded_path.end(), run.begin());
}

std::string EntryFileName(std::string_view value_name) {
  const bool keep_non_ascii = text::IsValidUtf8(value_name);
  std::string safe;
  for (const char c : value_name) {
    const unsigned char u = static_cast<unsigned char>(c);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.' || (u >= 0x80 && keep_non_ascii);
    safe += plain ? c : '_';
  }
  if (safe.empty() || safe[0] == '.') safe.insert(safe.begin(), '_');  // never hidden, never ".."
  return safe + ".desktop";
}

std::string ExecLine(std::string_view command_line) {
  std::string line;
  for (const auto& word : SplitCommandLine(command_line)) {
    if (!line.empty()) line += ' ';
    line += xdg::ExecArgument(word);
  }
  return line;
}

void Sync(const std::vector<std::string>& value_names) {
  std::set<std::string> done;
  for (const auto& name : value_names) {
    const std::string folded = text::FoldCase(name);
    if (!done.insert(folded).second) continue;
    std::vector<fs::path> own = OwnEntries(folded);
    const auto value = StoredRunValue(folded);
    std::string command;
    if (value && (value->type == REG_SZ || value->type == REG_EXPAND_SZ)) {
      command = value->data.substr(0, value->data.find('\0'));
      if (value->type == REG_EXPAND_SZ) command = ExpandEnvironment(command);
    }
    // An entry needs a program to start, and text that desktop entries can hold (UTF-8): a value
    // without either gets none.
    const std::string program = command.empty() ? "" : SplitCommandLine(command).front();
    const bool wanted =
        !program.empty() && text::IsValidUtf8(command) && text::IsValidUtf8(value->name);
    std::error_code ec;
    if (wanted) {
      // One entry per value, the one it has or a file of its own; others of its are left from an
      // earlier name (a value of the other root, or of another case).
      const fs::path file = own.empty() ? FreeEntryFile(value->name) : own.front();
      WriteEntry(file, value->name, command);
      for (std::size_t i = 1; i < own.size(); ++i) fs::remove(own[i], ec);
    } else {
      for (const fs::path& file : own) fs::remove(file, ec);
    }
  }
}

}  // namespace registry::autostart
