// reg: query, add, delete, export and import registry keys from the command line, with the
// switches, prompts, messages and exit codes of the Windows tool.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry/DatabasePath.h"
#include "platform/registry/WinReg.h"
#include "platform/text/OutputText.h"
#include "platform/text/Utf8.h"
#include "platform/vcl/SysUtils.h"
#include "tools/reg/RegFormat.h"

namespace regtool {
namespace {

constexpr const char* kSuccess = "The operation completed successfully.";
constexpr const char* kNotFound =
    "The system was unable to find the specified registry key or value.";
constexpr const char* kInvalidSyntax = "Invalid syntax.";
constexpr const char* kInvalidKey = "Invalid key name.";
constexpr const char* kCancelled = "The operation was canceled by the user.";
constexpr const char* kFileError =
    "Error opening the file. There may be a disk or file system error.";

// A failure: one line on stderr, exit code 1.
struct Failure {
  std::string message;
};

std::string Message(LONG error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_KEY_DELETED:
      return kNotFound;
    case ERROR_ACCESS_DENIED:
      // Most often the whole store: then say so, with the file that refuses.
      if (!registry::DatabaseWritable())
        return "Access is denied. " + registry::ReadOnlyDatabaseMessage(registry::DatabasePath());
      return "Access is denied.";
    case ERROR_INVALID_PARAMETER:
      return "The parameter is incorrect.";
    case ERROR_NOT_ENOUGH_MEMORY:
      return "Not enough memory resources are available to process this command.";
    case ERROR_BADDB:
      return registry::DamagedDatabaseMessage(registry::DatabasePath());
    case ERROR_CANTOPEN:
      return "The configuration registry key could not be opened.";
    case ERROR_CANTREAD:
      return "The configuration registry key could not be read.";
    case ERROR_CANTWRITE:
      return "The configuration registry key could not be written.";
    default:
      return "The registry operation failed (error " + std::to_string(error) + ").";
  }
}

void Check(LONG error) {
  if (error != ERROR_SUCCESS) throw Failure{Message(error)};
}

// An open key, closed when the object goes.
class Key {
 public:
  Key() = default;
  ~Key() {
    if (key_) RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }
  void Close() {
    if (key_) RegCloseKey(key_);
    key_ = nullptr;
  }

 private:
  HKEY key_ = nullptr;
};

struct Value {
  std::string name;
  DWORD type = REG_NONE;
  std::string data;
};

// What RegQueryInfoKeyA tells of a key: asked once for each key of a walk, for both its lists.
struct KeyCounts {
  DWORD sub_keys = 0, max_sub_key_len = 0;
  DWORD values = 0, max_value_name_len = 0, max_value_len = 0;
};

KeyCounts ReadCounts(HKEY key) {
  KeyCounts n;
  Check(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &n.sub_keys, &n.max_sub_key_len, nullptr,
                         &n.values, &n.max_value_name_len, &n.max_value_len, nullptr, nullptr));
  return n;
}

// The lists stop at the counts, which a read snapshot holds true (one call fewer per key), or at
// ERROR_NO_MORE_ITEMS when a key lost entries since it was counted.
std::vector<Value> ReadValues(HKEY key, const KeyCounts& counts) {
  std::vector<Value> values;
  values.reserve(counts.values);
  std::string name(counts.max_value_name_len + 1, '\0');
  std::string data(counts.max_value_len, '\0');
  for (DWORD i = 0; i < counts.values; ++i) {
    DWORD name_size = static_cast<DWORD>(name.size());
    DWORD data_size = static_cast<DWORD>(data.size());
    Value v;
    const LONG r = RegEnumValueA(key, i, name.data(), &name_size, nullptr, &v.type,
                                 reinterpret_cast<BYTE*>(data.data()), &data_size);
    if (r == ERROR_NO_MORE_ITEMS) break;
    Check(r);
    v.name.assign(name.data(), name_size);
    v.data.assign(data.data(), data_size);
    values.push_back(std::move(v));
  }
  return values;
}

std::vector<Value> ReadValues(HKEY key) { return ReadValues(key, ReadCounts(key)); }

std::vector<std::string> ReadSubKeys(HKEY key, const KeyCounts& counts) {
  std::vector<std::string> names;
  names.reserve(counts.sub_keys);
  std::string name(counts.max_sub_key_len + 1, '\0');
  for (DWORD i = 0; i < counts.sub_keys; ++i) {
    DWORD size = static_cast<DWORD>(name.size());
    const LONG r = RegEnumKeyExA(key, i, name.data(), &size, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) break;
    Check(r);
    names.emplace_back(name.data(), size);
  }
  return names;
}

// Visits top and every key below it, each before its subkeys and those in enumeration order, with
// its counts and full name. One open key and one list of subkey names are held for each level, and
// no call recurses, so a walk takes memory linear in the depth of the tree and no stack for it.
void WalkTree(HKEY top, std::string name,
              const std::function<void(HKEY, const KeyCounts&, const std::string&)>& visit) {
  struct Level {
    Key owned;  // null for top, which the caller holds
    HKEY handle = nullptr;
    std::vector<std::string> subs;
    std::size_t next = 0, name_length = 0;
  };
  std::deque<Level> levels;  // a deque, whose elements stay where they are as it grows
  const auto enter = [&](Level& level) {
    const KeyCounts counts = ReadCounts(level.handle);
    visit(level.handle, counts, name);
    level.subs = ReadSubKeys(level.handle, counts);
    level.name_length = name.size();
  };
  levels.emplace_back().handle = top;
  enter(levels.back());
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.subs.size()) {
      levels.pop_back();
      continue;
    }
    const std::string& sub = level.subs[level.next++];
    name.resize(level.name_length);
    name += '\\';
    name += sub;
    Level& child = levels.emplace_back();
    Check(RegOpenKeyExA(level.handle, sub.c_str(), 0, KEY_READ, child.owned.out()));
    child.handle = child.owned.get();
    enter(child);
  }
}

std::string DisplayName(const std::string& value_name) {
  return value_name.empty() ? "(Default)" : value_name;
}

void AppendValueLine(const Value& v, const text::OutputText& shown, std::string* out) {
  *out += "    ";
  *out += shown(DisplayName(v.name));
  *out += "    ";
  *out += TypeName(v.type);
  *out += "    ";
  *out += shown(DisplayData(v.type, v.data));
  *out += '\n';
}

// Asks on stdout, reads the answer from stdin: only y or yes (any case) agrees.
bool Confirm(const std::string& question) {
  std::cout << text::OutputText(STDOUT_FILENO)(question) << " " << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  while (!answer.empty() && (answer.back() == '\r' || answer.back() == ' ')) answer.pop_back();
  const std::string folded = text::FoldCase(answer);
  return folded == "y" || folded == "yes";
}

struct Cancelled {};

void ConfirmOrCancel(bool force, const std::string& question) {
  if (!force && !Confirm(question)) throw Cancelled{};
}

// The command line after the command name.
struct Arguments {
  std::vector<std::string> positional;
  std::map<std::string, std::string> switches;  // lower-case name -> parameter ("" for flags)
  bool Has(const std::string& name) const { return switches.count(name) > 0; }
  const std::string* Get(const std::string& name) const {
    auto it = switches.find(name);
    return it == switches.end() ? nullptr : &it->second;
  }
};

// Switches begin with "/" or "-" and are matched without regard to case. A token that names no
// switch of the command is taken as a file name where the command expects one (Linux paths
// begin with "/"), and is a syntax error anywhere else.
Arguments ParseArguments(const std::vector<std::string>& args,
                         const std::vector<std::string>& flags,
                         const std::vector<std::string>& with_parameter,
                         std::size_t first_file_position, std::size_t positional_count) {
  Arguments parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() > 1 && (arg[0] == '/' || arg[0] == '-')) {
      const std::string name = text::FoldCase(arg.substr(1));
      const bool is_flag = std::find(flags.begin(), flags.end(), name) != flags.end();
      const bool takes_parameter =
          std::find(with_parameter.begin(), with_parameter.end(), name) != with_parameter.end();
      if (is_flag || takes_parameter) {
        if (parsed.Has(name)) throw Failure{kInvalidSyntax};
        if (takes_parameter) {
          if (++i == args.size()) throw Failure{kInvalidSyntax};
          parsed.switches[name] = args[i];
        } else {
          parsed.switches[name] = "";
        }
        continue;
      }
      if (parsed.positional.size() < first_file_position) throw Failure{kInvalidSyntax};
    }
    parsed.positional.push_back(arg);
  }
  if (parsed.positional.size() != positional_count) throw Failure{kInvalidSyntax};
  return parsed;
}

KeyPath ParseKey(const std::string& text) {
  auto key = ParseKeyPath(text);
  if (!key) throw Failure{kInvalidKey};
  return *key;
}

// At most one of the switches that name a value.
void OneValueSwitch(const Arguments& a, std::initializer_list<const char*> names) {
  int count = 0;
  for (const char* n : names) count += a.Has(n);
  if (count > 1) throw Failure{kInvalidSyntax};
}

int Query(const std::vector<std::string>& args) {
  const Arguments a = ParseArguments(args, {"ve", "s"}, {"v"}, SIZE_MAX, 1);
  OneValueSwitch(a, {"v", "ve"});
  const KeyPath path = ParseKey(a.positional[0]);
  const registry::ReadSnapshot snapshot;  // the walk reads one state of the store, in one go
  Key key;
  Check(RegOpenKeyExA(path.root, path.sub_key.c_str(), 0, KEY_READ, key.out()));
  const bool one_value = a.Has("v") || a.Has("ve");
  const std::string wanted = a.Has("v") ? text::FoldCase(*a.Get("v")) : "";
  const text::OutputText shown(STDOUT_FILENO);

  // Printed as it is found, so that a large tree is never held whole; the blank line that starts
  // the output waits for the first block, so that a search that finds nothing prints nothing.
  bool started = false;
  const auto print = [&](const auto&... parts) {
    if (!started) std::cout << "\n";
    started = true;
    (std::cout << ... << parts);
  };
  int matches = 0;
  std::string lines;  // one key's value lines, the buffer kept from key to key
  // One key's block: its name, then its values (or only the one asked for).
  const auto block = [&](HKEY handle, const KeyCounts& counts, const std::string& full_name) {
    lines.clear();
    for (const auto& v : ReadValues(handle, counts)) {
      if (one_value && text::FoldCase(v.name) != wanted) continue;
      AppendValueLine(v, shown, &lines);
      ++matches;
    }
    if (lines.empty() && a.Has("ve") && !a.Has("s")) {
      lines = "    (Default)    REG_SZ    (value not set)\n";
      ++matches;
    }
    if (lines.empty() && one_value) return;
    print(shown(full_name), "\n", lines, "\n");
  };
  const std::string full_name = path.FullName();
  if (!a.Has("s")) {
    const KeyCounts counts = ReadCounts(key.get());
    block(key.get(), counts, full_name);
    if (!one_value) {
      for (const auto& sub : ReadSubKeys(key.get(), counts))
        print(shown(full_name + "\\" + sub) + "\n");
    }
  } else {
    WalkTree(key.get(), full_name, block);
  }
  if (one_value && matches == 0) throw Failure{kNotFound};
  return 0;
}

// A decimal or 0x hexadecimal number that fits in size bytes, stored little-endian.
std::string ParseNumber(const std::string& text, int size) {
  const Failure invalid{"Invalid syntax. Specify valid numeric value for '/d'."};
  const std::uint64_t max = size == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * size)) - 1;
  std::uint64_t value = 0;
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  if (digits.empty()) throw invalid;
  const unsigned base = hex ? 16 : 10;
  for (const char c : digits) {
    const int d = vcl::HexDigitValue(c);
    if (d < 0 || static_cast<unsigned>(d) >= base) throw invalid;
    if (value > (max - static_cast<unsigned>(d)) / base) throw invalid;
    value = value * base + static_cast<unsigned>(d);
  }
  std::string data;
  for (int i = 0; i < size; ++i) data += static_cast<char>((value >> (8 * i)) & 0xFF);
  return data;
}

std::string ParseBinary(std::string text) {
  if (text.size() % 2) text.insert(text.begin(), '0');
  std::string data;
  const auto digit = [](char c) {
    const int d = vcl::HexDigitValue(c);
    if (d < 0) throw Failure{"Invalid syntax. Specify valid hexadecimal data for '/d'."};
    return d;
  };
  for (std::size_t i = 0; i < text.size(); i += 2)
    data += static_cast<char>(digit(text[i]) * 16 + digit(text[i + 1]));
  return data;
}

// Items separated by separator (the two characters "\0" unless /s names another); each stored
// with its null, then the final null.
std::string ParseMultiString(const std::string& text, const std::string& separator) {
  if (text.empty()) return std::string(1, '\0');
  std::string data;
  std::size_t start = 0;
  for (;;) {
    const std::size_t sep = text.find(separator, start);
    const std::string item = text.substr(start, sep == std::string::npos ? sep : sep - start);
    if (item.empty()) throw Failure{"Invalid syntax. REG_MULTI_SZ items cannot be empty."};
    data += item + '\0';
    if (sep == std::string::npos) break;
    start = sep + separator.size();
  }
  return data + '\0';
}

int Add(const std::vector<std::string>& args) {
  const Arguments a = ParseArguments(args, {"ve", "f"}, {"v", "t", "d", "s"}, SIZE_MAX, 1);
  OneValueSwitch(a, {"v", "ve"});
  const KeyPath path = ParseKey(a.positional[0]);
  if (std::string problem = registry::KeyPathProblem(path.root, path.sub_key); !problem.empty())
    throw Failure{std::string(kInvalidKey) + " " + problem};
  DWORD type = REG_SZ;
  if (const std::string* t = a.Get("t")) {
    const auto parsed = TypeFromName(*t);
    if (!parsed) throw Failure{kInvalidSyntax};
    type = *parsed;
  }
  // One character separates the items of a REG_MULTI_SZ, and nothing else takes one.
  const std::string* separator = a.Get("s");
  if (separator && (type != REG_MULTI_SZ || separator->empty() ||
                    text::CharLength(*separator, 0) != separator->size()))
    throw Failure{kInvalidSyntax};
  const std::string text = a.Has("d") ? *a.Get("d") : "";
  std::string data;
  switch (type) {
    case REG_DWORD:
    case REG_QWORD:
      data = ParseNumber(a.Has("d") ? text : "0", type == REG_DWORD ? 4 : 8);
      break;
    case REG_BINARY:
    case REG_NONE:
      data = ParseBinary(text);
      break;
    case REG_MULTI_SZ:
      data = ParseMultiString(text, separator ? *separator : "\\0");
      break;
    default:
      data = text + '\0';
  }
  // Forced, a key alone also gets an empty default value, as the Windows tool gives it.
  const bool sets_value = a.Has("v") || a.Has("ve") || a.Has("t") || a.Has("d") || a.Has("f");
  const std::string name = a.Has("v") ? *a.Get("v") : "";
  if (std::string problem = registry::ValueNameProblem(name); !problem.empty())
    throw Failure{"Invalid value name. " + problem};

  Key key;
  Check(RegCreateKeyExA(path.root, path.sub_key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, key.out(), nullptr));
  if (sets_value) {
    if (RegQueryValueExA(key.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) ==
        ERROR_SUCCESS)
      ConfirmOrCancel(a.Has("f"), "Value " + DisplayName(name) + " exists, overwrite(Yes/No)?");
    Check(RegSetValueExA(key.get(), name.c_str(), 0, type,
                         reinterpret_cast<const BYTE*>(data.data()),
                         static_cast<DWORD>(data.size())));
  }
  std::cout << kSuccess << "\n";
  return 0;
}

int Delete(const std::vector<std::string>& args) {
  const Arguments a = ParseArguments(args, {"ve", "va", "f"}, {"v"}, SIZE_MAX, 1);
  OneValueSwitch(a, {"v", "ve", "va"});
  const KeyPath path = ParseKey(a.positional[0]);
  const std::string full_name = path.FullName();
  if (a.Has("v") || a.Has("ve") || a.Has("va")) {
    Key key;
    Check(RegOpenKeyExA(path.root, path.sub_key.c_str(), 0, KEY_ALL_ACCESS, key.out()));
    if (a.Has("va")) {
      ConfirmOrCancel(a.Has("f"),
                      "Delete all values under the registry key " + full_name + " (Yes/No)?");
      Check(registry::RunAtomically([&]() -> LONG {
        for (const auto& v : ReadValues(key.get())) {
          if (const LONG r = RegDeleteValueA(key.get(), v.name.c_str())) return r;
        }
        return ERROR_SUCCESS;
      }));
    } else {
      const std::string name = a.Has("v") ? *a.Get("v") : "";
      Check(RegQueryValueExA(key.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr));
      ConfirmOrCancel(a.Has("f"), "Delete the registry value " + DisplayName(name) + " (Yes/No)?");
      Check(RegDeleteValueA(key.get(), name.c_str()));
    }
  } else {
    // A whole root (or HKEY_CLASSES_ROOT) is not something to remove from the command line.
    if (path.sub_key.empty()) throw Failure{kInvalidKey};
    {
      Key key;
      Check(RegOpenKeyExA(path.root, path.sub_key.c_str(), 0, KEY_READ, key.out()));
    }
    ConfirmOrCancel(a.Has("f"), "Permanently delete the registry key " + full_name + " (Yes/No)?");
    Check(RegDeleteTreeA(path.root, path.sub_key.c_str()));
  }
  std::cout << kSuccess << "\n";
  return 0;
}

// A name as an error message shows it: on one line, its line breaks written as \r and \n.
std::string OneLine(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

// The file format has no escape for a line break in a name: such a name would be read back as
// other lines, and so as other keys and values, or not at all.
bool BreaksLine(std::string_view name) { return name.find_first_of("\r\n") != std::string::npos; }

// Writes to a file descriptor through a buffer; the first failure is kept for Finish.
class FileSink {
 public:
  explicit FileSink(int fd) : fd_(fd) {}
  // From here on, text goes out as UTF-16LE with CR LF line ends, behind a byte order mark: the
  // form in which the format's readers (Windows' own among them) take a version 5 file.
  void UseUtf16() {
    buffer_ += "\xFF\xFE";
    utf16_ = true;
  }
  void Write(std::string_view text) {
    if (utf16_) {
      std::string lines;
      for (const char c : text) {
        if (c == '\n') lines += '\r';
        lines += c;
      }
      buffer_ += Utf8ToUtf16Le(lines);
    } else {
      buffer_ += text;
    }
    if (buffer_.size() >= 1 << 16) Flush();
  }
  bool utf16() const { return utf16_; }
  // Whether everything written so far has reached the file.
  bool Flush() {
    for (std::size_t done = 0; ok_ && done < buffer_.size();) {
      const ssize_t n = write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      ok_ = n > 0;
      if (ok_) done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
    return ok_;
  }

 private:
  int fd_;
  std::string buffer_;
  bool ok_ = true;
  bool utf16_ = false;
};

// A UTF-8 file has no way to hold a name that is not UTF-8 text: its reader would take those
// bytes as 8-bit text, another name. The UTF-16 form carries them (see Utf8ToUtf16Le).
bool FitsFile(std::string_view name, const FileSink& out) {
  return out.utf16() || text::IsValidUtf8(name);
}
constexpr const char* kNotUtf8 =
    ": its name is not UTF-8 text, which a /utf8 file cannot hold "
    "(export without /utf8).";

void ExportKey(HKEY key, const KeyCounts& counts, const std::string& full_name, FileSink& out) {
  if (BreaksLine(full_name))
    throw Failure{"Cannot export the key \"" + OneLine(full_name) +
                  "\": its name holds a line break."};
  if (!FitsFile(full_name, out))
    throw Failure{"Cannot export the key \"" + full_name + "\"" + kNotUtf8};
  out.Write("[" + full_name + "]\n");
  for (const auto& v : ReadValues(key, counts)) {
    if (BreaksLine(v.name))
      throw Failure{"Cannot export the value \"" + OneLine(v.name) + "\" of \"" + full_name +
                    "\": its name holds a line break."};
    if (!FitsFile(v.name, out))
      throw Failure{"Cannot export the value \"" + v.name + "\" of \"" + full_name + "\"" +
                    kNotUtf8};
    out.Write(ValueLines(v.name, v.type, v.data) + "\n");
  }
  out.Write("\n");
}

// Replaces file with what fill writes, through a temporary file beside it, so that a failure
// (fill's too) leaves no half-written file and an existing one as it was. A symbolic link keeps
// pointing at the file it named, which gets the content; a device or pipe (/dev/stdout) is
// written to directly.
void ReplaceFile(const std::string& file, const std::function<void(FileSink&)>& fill) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path target = file;
  if (fs::is_symlink(target, ec)) {
    target = fs::weakly_canonical(target, ec);
    if (ec) throw Failure{kFileError};
  }
  struct stat existing;
  const bool exists = stat(target.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode)) {
    const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw Failure{kFileError};
    FileSink sink(fd);
    try {
      fill(sink);
    } catch (...) {
      close(fd);
      throw;
    }
    const bool ok = sink.Flush();
    if (close(fd) != 0 || !ok) throw Failure{kFileError};
    return;
  }
  std::string temporary = target.string() + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) throw Failure{kFileError};
  // mkstemp makes the file private; give it the mode the file has, or a new file would get.
  mode_t mode;
  if (exists) {
    mode = existing.st_mode & 0777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  bool ok = fchmod(fd, mode) == 0;
  FileSink sink(fd);
  try {
    if (ok) fill(sink);
  } catch (...) {
    close(fd);
    unlink(temporary.c_str());
    throw;
  }
  ok = ok && sink.Flush() && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok || rename(temporary.c_str(), target.c_str()) != 0) {
    unlink(temporary.c_str());
    throw Failure{kFileError};
  }
}

int Export(const std::vector<std::string>& args) {
  const Arguments a = ParseArguments(args, {"y", "utf8"}, {}, 1, 2);
  const KeyPath path = ParseKey(a.positional[0]);
  const std::string& file = a.positional[1];
  Key key;
  Check(RegOpenKeyExA(path.root, path.sub_key.c_str(), 0, KEY_READ, key.out()));
  struct stat st;
  if (stat(file.c_str(), &st) == 0)
    ConfirmOrCancel(a.Has("y"), "File " + file + " already exists. Overwrite (Yes/No)?");
  ReplaceFile(file, [&](FileSink& out) {
    // The file shows one state of the store; taken after the question, which may wait long.
    const registry::ReadSnapshot snapshot;
    // UTF-8, for a person who diffs settings, only when asked for.
    if (!a.Has("utf8")) out.UseUtf16();
    out.Write(std::string(kRegFileHeader) + "\n\n");
    WalkTree(key.get(), path.FullName(),
             [&](HKEY handle, const KeyCounts& counts, const std::string& name) {
               ExportKey(handle, counts, name, out);
             });
  });
  std::cout << kSuccess << "\n";
  return 0;
}

int Import(const std::vector<std::string>& args) {
  const Arguments a = ParseArguments(args, {}, {}, 0, 1);
  const std::string& file = a.positional[0];
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Failure{kFileError};
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  // The file is read as it comes, never held whole: a file of any size takes the memory of one
  // line and one value, and a device that never ends is refused by its first bytes.
  RegFileReader reader([fd](char* buffer, std::size_t size) -> std::size_t {
    for (;;) {
      const ssize_t n = read(fd, buffer, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) throw Failure{kFileError};
    }
  });
  const auto refuse = [&](const RegFileError& error) {
    return Failure{"Error in " + file + " at line " + std::to_string(error.line) + ": " +
                   error.what};
  };
  if (auto error = reader.ReadHeader()) throw refuse(*error);
  // Each key and value is written as it is read, all in one transaction: a fault further down the
  // file, or a change the registry refuses, takes back everything before it.
  Check(registry::RunAtomically([&]() -> LONG {
    Key key;
    const auto on_key = [&](const RegFileKey& k) {
      key.Close();
      if (k.remove) {
        const LONG r = RegDeleteTreeA(k.key.root, k.key.sub_key.c_str());
        if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) Check(r);
        return;
      }
      Check(RegCreateKeyExA(k.key.root, k.key.sub_key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, key.out(), nullptr));
    };
    const auto on_value = [&](const RegFileValue& v) {
      // The values of a deleted key are not written, as the format's editor does.
      if (!key.get()) return;
      if (v.remove) {
        const LONG r = RegDeleteValueA(key.get(), v.name.c_str());
        if (r != ERROR_FILE_NOT_FOUND) Check(r);
        return;
      }
      Check(RegSetValueExA(key.get(), v.name.c_str(), 0, v.type,
                           reinterpret_cast<const BYTE*>(v.data.data()),
                           static_cast<DWORD>(v.data.size())));
    };
    if (auto error = reader.ReadBody(on_key, on_value)) throw refuse(*error);
    return ERROR_SUCCESS;
  }));
  std::cout << kSuccess << "\n";
  return 0;
}

void PrintUsage() {
  std::cout << "REG QUERY KeyName [/v ValueName | /ve] [/s]\n"
               "REG ADD KeyName [/v ValueName | /ve] [/t Type] [/s Separator] [/d Data] [/f]\n"
               "REG DELETE KeyName [/v ValueName | /ve | /va] [/f]\n"
               "REG EXPORT KeyName FileName [/y] [/utf8]\n"
               "REG IMPORT FileName\n"
               "\n"
               "KeyName: ROOT\\SubKey, ROOT one of HKCU, HKLM, HKCR (or HKEY_CURRENT_USER,\n"
               "HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT).\n"
               "Type: REG_SZ, REG_EXPAND_SZ, REG_DWORD, REG_QWORD, REG_BINARY, REG_MULTI_SZ,\n"
               "REG_NONE. /s Separator: the one character between the items of REG_MULTI_SZ data\n"
               "(\\0 without it).\n";
}

int Run(const std::vector<std::string>& args) {
  if (args.empty()) throw Failure{kInvalidSyntax};
  const std::string command = text::FoldCase(args[0]);
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "/?" || command == "-?" ||
      (!rest.empty() && (rest[0] == "/?" || rest[0] == "-?"))) {
    PrintUsage();
    return 0;
  }
  if (command == "query") return Query(rest);
  if (command == "add") return Add(rest);
  if (command == "delete") return Delete(rest);
  if (command == "export") return Export(rest);
  if (command == "import") return Import(rest);
  throw Failure{kInvalidSyntax};
}

}  // namespace
}  // namespace regtool

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // A damaged database fails the command, whose error says so.
  registry::OnDamagedDatabase(nullptr);
  try {
    return regtool::Run(args);
  } catch (const regtool::Failure& f) {
    std::cout << std::flush;
    std::cerr << "ERROR: " << text::OutputText(STDERR_FILENO)(f.message) << "\n";
  } catch (const regtool::Cancelled&) {
    std::cout << regtool::kCancelled << "\n";
  } catch (const std::exception& e) {
    std::cerr << "ERROR: " << text::OutputText(STDERR_FILENO)(e.what()) << "\n";
  }
  return 1;
}
