/*
 * Answers each query on an INI file from the text its constructor loaded, walking the lines afresh
 * instead of building an index. Find does that walk; the readers and the existence tests only
 * interpret the Found it returns. Found.value is a view into text_, so ReadString and ReadInteger
 * copy it before they hand it on or change it. Changes made to the file after construction are not
 * seen.
 */
#include "platform/vcl/IniFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/text/Utf8.h"
#include "platform/vcl/SysUtils.h"

namespace vcl {
namespace {

std::string ReadBounded(const std::string& path, std::size_t limit) {
  // Non-blocking, so that a FIFO named like the file cannot hang the reader before it is refused.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  std::string data;
  struct stat st {};
  // Asked of the open descriptor, not of the path, so that the check and the reads concern the
  // same file.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    data.resize(limit);
    std::size_t got = 0;
    while (got < limit) {
      const ssize_t n = ::read(fd, data.data() + got, limit - got);
      if (n < 0 && errno == EINTR) continue;
      // End of file and a read error both end the loop; after an error the bytes read so far are
      // kept.
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    data.resize(got);
    data.shrink_to_fit();
  }
  ::close(fd);
  return data;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view Unquote(std::string_view value) {
  // Two characters at least, so that a lone quote is not taken for a pair with itself.
  if (value.size() >= 2 && value.front() == value.back() &&
      (value.front() == '"' || value.front() == '\''))
    return value.substr(1, value.size() - 2);
  return value;
}

// The longest prefix of at most limit bytes that ends on a character boundary.
std::string_view Cut(std::string_view s, std::size_t limit) {
  if (s.size() <= limit) return s;
  std::size_t end = 0;
  while (end < s.size()) {
    const std::size_t next = end + text::CharLength(s, end);
    // With limit 1023 and a two-byte character at offset 1022, next is 1024, so the text is cut at
    // 1022.
    if (next > limit) break;
    end = next;
  }
  return s.substr(0, end);
}

}  // namespace

TIniFile::TIniFile(const std::string& file_name)
    : file_name_(file_name), text_(ReadBounded(file_name, kMaxFileSize)) {}

TIniFile::Found TIniFile::Find(std::string_view section, std::string_view ident) const {
  Found found;
  const std::string wanted_section = text::FoldCase(Trim(section));
  const std::string wanted_key = text::FoldCase(Trim(ident));
  std::string_view rest = text_;
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
  bool inside = false;
  while (!rest.empty()) {
    const std::size_t end = rest.find_first_of("\r\n");
    const std::string_view line = Trim(rest.substr(0, end));
    // Takes off one terminator only: "\r\n" leaves an empty line behind, which the next round
    // skips.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      if (inside) break;  // only the first section of a name is read
      // Without a "]" the count wraps to a huge number and substr takes the rest of the line:
      // "[Main" names Main.
      const std::string_view name = Trim(line.substr(1, line.find(']') - 1));
      inside = text::FoldCase(name) == wanted_section;
      continue;
    }
    const std::size_t equals = line.find('=');
    if (!inside || equals == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, equals));
    if (key.empty()) continue;
    // Set before the key is compared, so that SectionExists, which passes no ident, can stop at
    // the first key.
    found.section = true;
    if (wanted_key.empty()) break;
    if (text::FoldCase(key) == wanted_key) {
      found.key = true;
      found.value = Cut(Unquote(Trim(line.substr(equals + 1))), kMaxValueLength);
      break;
    }
  }
  return found;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& ident,
                                 const std::string& default_value) const {
  const Found found = Find(section, ident);
  return found.key ? std::string(found.value) : default_value;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& ident,
                          int default_value) const {
  const Found found = Find(section, ident);
  if (!found.key) return default_value;
  std::string value(found.value);
  // "0x1F" goes on as "$1F"; a bare "0x" is left as it is.
  if (value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X'))
    value = "$" + value.substr(2);
  return StrToIntDef(value, default_value);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& ident,
                        bool default_value) const {
  return ReadInteger(section, ident, default_value ? 1 : 0) != 0;
}

bool TIniFile::SectionExists(const std::string& section) const { return Find(section, {}).section; }

bool TIniFile::ValueExists(const std::string& section, const std::string& ident) const {
  return !Trim(ident).empty() && Find(section, ident).key;
}

}  // namespace vcl
