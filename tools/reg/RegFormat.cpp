#include "tools/reg/RegFormat.h"

#include <cstdio>

#include "platform/text/Utf8.h"
#include "platform/vcl/SysUtils.h"

namespace regtool {
namespace {

struct RootName {
  HKEY key;
  std::string_view long_name, short_name;
};
const RootName kRoots[] = {
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER", "HKCU"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "HKLM"},
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", "HKCR"},
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}
std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}
std::string_view Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && text::EqualsIgnoreCase(s.substr(0, prefix.size()), prefix);
}

// Parses 1..max_digits hexadecimal digits, the whole of s.
std::optional<std::uint32_t> ParseHex(std::string_view s, std::size_t max_digits) {
  if (s.empty() || s.size() > max_digits) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : s) {
    const int d = vcl::HexDigitValue(c);
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  return value;
}

// The code point of the valid sequence of n bytes at s[i] (n from text::SequenceLength).
char32_t CodePoint(std::string_view s, std::size_t i, std::size_t n) {
  static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t cp = static_cast<unsigned char>(s[i]) & kLeadBits[n];
  for (std::size_t k = 1; k < n; ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void AppendUnit(std::string& out, std::uint32_t unit) {
  out += static_cast<char>(unit & 0xFF);
  out += static_cast<char>(unit >> 8);
}

std::string EscapeQuoted(std::string_view s) {
  std::string out;
  for (const char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// A REG_SZ that a quoted string gives back exactly: one terminating null, valid UTF-8, one line.
bool IsPlainString(const std::string& data) {
  if (data.empty() || data.back() != '\0') return false;
  const std::string_view body(data.data(), data.size() - 1);
  return body.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos &&
         text::IsValidUtf8(body);
}

// "xx,xx,..." after prefix, wrapped as the Windows editor does: a line and its "\" stay within 80
// columns, continuation lines start with two spaces.
std::string HexLines(std::string prefix, std::string_view bytes) {
  std::string out = std::move(prefix);
  std::size_t line_length = out.size();
  char pair[3];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(bytes[i]));
    out += pair;
    line_length += 2;
    if (i + 1 == bytes.size()) break;
    out += ',';
    ++line_length;
    if (line_length > 76) {
      out += "\\\n  ";
      line_length = 2;
    }
  }
  return out;
}

// A quoted string at the start of s, with the format's two escapes, \\ and \"; *rest gets what
// follows it. In a name any other backslash is refused (*error says why): a name is matched
// exactly, and an escape read as something else would write another value than the one meant.
// In data a lone backslash stands for itself, as hand-written paths have it.
std::optional<std::string> ParseQuoted(std::string_view s, std::string_view* rest, bool name,
                                       std::string* error) {
  if (s.empty() || s[0] != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (s[i] == '"') {
      *rest = s.substr(i + 1);
      return out;
    }
    if (s[i] == '\\' && i + 1 < s.size()) {
      if (s[i + 1] == '\\' || s[i + 1] == '"') {
        ++i;
      } else if (name) {
        *error = "the value name holds \"\\" +
                 std::string(s.substr(i + 1, text::CharLength(s, i + 1))) +
                 "\", an escape the format does not have (only \\\\ and \\\" are)";
        return std::nullopt;
      }
    }
    out += s[i];
  }
  *error = "closing quote missing";
  return std::nullopt;
}

// Whether what follows a value's data is nothing, or a comment.
bool EndsData(std::string_view s) {
  s = Trim(s);
  return s.empty() || s[0] == ';';
}

// s without a comment that starts with ';' (hex and dword data hold none).
std::string_view WithoutComment(std::string_view s) { return s.substr(0, s.find(';')); }

bool IsCommentOrBlank(std::string_view line) {
  line = Trim(line);
  return line.empty() || line[0] == ';' || line[0] == '#';
}

// Windows-1252, the 8-bit code page of the Western systems that write "REGEDIT4" files, for the
// bytes 0x80..0x9F; the others are the Latin-1 code points of the same number. The five bytes the
// code page leaves out stand for the control characters of their number, as on those systems.
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// 8-bit text as UTF-8: text that already is valid UTF-8 (a file written here, or plain ASCII)
// stays as it is; anything else is read as Windows-1252.
std::string EightBitToUtf8(std::string_view bytes) {
  if (text::IsValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kWindows1252[b - 0x80] : b);
  }
  return out;
}

// Takes complete items of a hex list from *pending into *data: those that a comma ends, and with
// final the last one too. Items may be spread over lines, so what follows the last comma waits.
std::optional<std::string> TakeHexItems(std::string* pending, bool final, std::string* data) {
  std::string_view list = TrimLeft(*pending);
  for (;;) {
    const std::size_t comma = list.find(',');
    if (comma == std::string_view::npos && !final) break;
    const std::string_view item = Trim(list.substr(0, comma));
    if (comma == std::string_view::npos && item.empty()) break;
    const auto byte = ParseHex(item, 2);
    if (!byte) return "invalid hex data \"" + std::string(item.substr(0, 40)) + "\"";
    *data += static_cast<char>(*byte);
    if (comma == std::string_view::npos) {
      list = {};
      break;
    }
    list = TrimLeft(list.substr(comma + 1));
  }
  // Two digits at most wait for the next line; more can be no item.
  const std::string_view waiting = Trim(list);
  if (waiting.size() > 2) return "invalid hex data \"" + std::string(waiting.substr(0, 40)) + "\"";
  *pending = std::string(list);
  return std::nullopt;
}

std::string HeaderError() {
  return "the file begins with neither \"" + std::string(kRegFileHeader) + "\" nor \"" +
         std::string(kRegEdit4Header) + "\"";
}

}  // namespace

std::string KeyPath::FullName() const {
  for (const auto& r : kRoots) {
    if (r.key == root)
      return sub_key.empty() ? std::string(r.long_name) : std::string(r.long_name) + "\\" + sub_key;
  }
  return sub_key;
}

std::optional<KeyPath> ParseKeyPath(std::string_view text) {
  const std::size_t slash = text.find('\\');
  const std::string_view root = text.substr(0, slash);
  KeyPath path;
  for (const auto& r : kRoots) {
    if (text::EqualsIgnoreCase(root, r.long_name) || text::EqualsIgnoreCase(root, r.short_name))
      path.root = r.key;
  }
  if (!path.root) return std::nullopt;
  std::string_view rest = slash == std::string_view::npos ? "" : text.substr(slash + 1);
  while (!rest.empty()) {
    const std::size_t next = rest.find('\\');
    const std::string_view component = rest.substr(0, next);
    if (!component.empty()) {
      if (!path.sub_key.empty()) path.sub_key += '\\';
      path.sub_key += component;
    }
    if (next == std::string_view::npos) break;
    rest.remove_prefix(next + 1);
  }
  return path;
}

std::string Utf8ToUtf16Le(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t n = text::SequenceLength(utf8, i);
    if (n == 0) {
      AppendUnit(out, 0xDC00 + static_cast<unsigned char>(utf8[i]));
      ++i;
      continue;
    }
    char32_t cp = CodePoint(utf8, i, n);
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      AppendUnit(out, 0xD800 + (cp >> 10));
      AppendUnit(out, 0xDC00 + (cp & 0x3FF));
    } else {
      AppendUnit(out, cp);
    }
  }
  return out;
}

std::string Utf16LeToUtf8(std::string_view utf16, bool* lone_surrogate) {
  std::string out;
  const auto unit = [&](std::size_t k) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(utf16[2 * k])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(utf16[2 * k + 1])) << 8;
  };
  const std::size_t count = utf16.size() / 2;
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint32_t u = unit(k);
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < count && unit(k + 1) >= 0xDC00 &&
        unit(k + 1) <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(k + 1) - 0xDC00));
      ++k;
    } else if (u >= 0xDC80 && u <= 0xDCFF) {
      out += static_cast<char>(u - 0xDC00);  // a byte that was not UTF-8
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      if (lone_surrogate) *lone_surrogate = true;
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

std::string TypeName(DWORD type) {
  switch (type) {
    case REG_SZ:
      return "REG_SZ";
    case REG_EXPAND_SZ:
      return "REG_EXPAND_SZ";
    case REG_BINARY:
      return "REG_BINARY";
    case REG_DWORD:
      return "REG_DWORD";
    case REG_MULTI_SZ:
      return "REG_MULTI_SZ";
    case REG_QWORD:
      return "REG_QWORD";
    default:
      return "REG_NONE";
  }
}

std::optional<DWORD> TypeFromName(std::string_view name) {
  for (const DWORD type :
       {REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_QWORD, REG_MULTI_SZ, REG_NONE}) {
    if (text::EqualsIgnoreCase(name, TypeName(type))) return type;
  }
  return std::nullopt;
}

std::string DisplayData(DWORD type, const std::string& data) {
  char buffer[24];
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      return data.substr(0, data.find('\0'));
    case REG_MULTI_SZ: {
      std::string out;
      std::size_t start = 0;
      bool first = true;
      while (start < data.size()) {
        std::size_t end = data.find('\0', start);
        if (end == std::string::npos) end = data.size();
        if (end == start) break;  // the empty string that ends the list
        if (!first) out += "\\0";
        out += data.substr(start, end - start);
        first = false;
        start = end + 1;
      }
      return out;
    }
    case REG_DWORD:
    case REG_QWORD:
      if (data.size() == (type == REG_DWORD ? 4u : 8u)) {
        std::uint64_t v = 0;
        for (std::size_t i = data.size(); i-- > 0;)
          v = (v << 8) | static_cast<unsigned char>(data[i]);
        std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(v));
        return buffer;
      }
      break;
    default:
      break;
  }
  std::string out;
  for (const char c : data) {
    std::snprintf(buffer, sizeof buffer, "%02X", static_cast<unsigned char>(c));
    out += buffer;
  }
  return out;
}

std::string ValueLines(const std::string& name, DWORD type, const std::string& data) {
  std::string line = name.empty() ? "@=" : "\"" + EscapeQuoted(name) + "\"=";
  if (type == REG_SZ && IsPlainString(data))
    return line + "\"" + EscapeQuoted(std::string_view(data.data(), data.size() - 1)) + "\"";
  if (type == REG_DWORD && data.size() == 4) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(data[i]);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "dword:%08x", v);
    return line + buffer;
  }
  if (type == REG_BINARY) return HexLines(line + "hex:", data);
  char prefix[24];
  std::snprintf(prefix, sizeof prefix, "hex(%x):", type);
  const bool text = type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
  return HexLines(line + prefix, text ? Utf8ToUtf16Le(data) : data);
}

bool RegFileReader::Fill() {
  if (at_end_) return false;
  // What was read already goes, so that the buffer holds about one line and one chunk.
  if (start_ > 0 && start_ >= buffer_.size() / 2) {
    buffer_.erase(0, start_);
    scanned_ -= start_;
    start_ = 0;
  }
  constexpr std::size_t kChunk = std::size_t{1} << 16;
  const std::size_t old_size = buffer_.size();
  buffer_.resize(old_size + kChunk);
  const std::size_t n = read_(buffer_.data() + old_size, kChunk);
  buffer_.resize(old_size + n);
  if (n == 0) at_end_ = true;
  return n > 0;
}

std::variant<std::optional<RegFileReader::Line>, RegFileError> RegFileReader::NextLine(
    std::size_t max_bytes) {
  if (!started_) {
    while (buffer_.size() < 3 && Fill()) {
    }
    const std::string_view head(buffer_);
    if (head.starts_with("\xFF\xFE")) {
      encoding_ = Encoding::kUtf16;
      start_ = 2;
    } else if (head.starts_with("\xEF\xBB\xBF")) {
      encoding_ = Encoding::kUtf8;
      start_ = 3;
    }
    scanned_ = start_;
    started_ = true;
  }
  const bool wide = encoding_ == Encoding::kUtf16;
  std::size_t end = std::string::npos;  // of the line, before its line end
  for (;;) {
    if (wide) {
      for (; scanned_ + 1 < buffer_.size(); scanned_ += 2) {
        if (buffer_[scanned_] == '\n' && buffer_[scanned_ + 1] == '\0') {
          end = scanned_;
          break;
        }
      }
    } else {
      end = buffer_.find('\n', scanned_);
      scanned_ = end == std::string::npos ? buffer_.size() : end;
    }
    if (end != std::string::npos) break;
    if (buffer_.size() - start_ > max_bytes)
      return RegFileError{line_number_ + 1, "the line is longer than " +
                                                std::to_string(max_bytes >> 20) +
                                                " MiB, more than a line of a registry file holds"};
    if (!Fill()) break;
  }
  if (end == std::string::npos) {
    if (start_ == buffer_.size()) return std::nullopt;
    end = buffer_.size();
  }
  std::string_view raw(buffer_.data() + start_, end - start_);
  start_ = std::min(buffer_.size(), end + (wide ? 2 : 1));
  scanned_ = start_;
  Line line{{}, ++line_number_};
  const auto fault = [&](std::string what) { return RegFileError{line.number, std::move(what)}; };
  switch (encoding_) {
    case Encoding::kUtf16: {
      bool lone = false;
      line.text = Utf16LeToUtf8(raw.substr(0, raw.size() & ~std::size_t{1}), &lone);
      if (lone)
        return fault("the line holds a lone UTF-16 surrogate, which stands for no character");
      break;
    }
    case Encoding::kUtf8:
      if (!text::IsValidUtf8(raw))
        return fault("the line is not UTF-8 text, which the file's byte order mark says it is");
      line.text = raw;
      break;
    case Encoding::kEightBit:
      line.text = EightBitToUtf8(raw);
      break;
  }
  if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
  return line;
}

std::optional<RegFileError> RegFileReader::ReadHeader() {
  // Blank lines may stand before the header, up to a bound; the first line that is not blank must
  // be it. A header line is short: a longer one is refused before more is read.
  constexpr std::size_t kMaxHeaderLine = 4096, kMaxLeadingBlanks = std::size_t{1} << 20;
  std::size_t blanks = 0;
  for (;;) {
    auto next = NextLine(kMaxHeaderLine);
    if (auto* error = std::get_if<RegFileError>(&next))
      return RegFileError{error->line, HeaderError()};
    auto& line = std::get<std::optional<Line>>(next);
    if (!line) return RegFileError{std::max(line_number_, 1), HeaderError()};
    const std::string_view header = Trim(line->text);
    if (header.empty()) {
      blanks += line->text.size() + 1;
      if (blanks > kMaxLeadingBlanks) return RegFileError{line->number, HeaderError()};
      continue;
    }
    // The older form: 8-bit text in hex(1), hex(2) and hex(7) data too.
    eight_bit_data_ = header == kRegEdit4Header;
    if (!eight_bit_data_ && header != kRegFileHeader)
      return RegFileError{line->number, HeaderError()};
    return std::nullopt;
  }
}

std::optional<RegFileError> RegFileReader::ReadBody(
    const std::function<void(const RegFileKey&)>& on_key,
    const std::function<void(const RegFileValue&)>& on_value) {
  bool in_key = false;
  for (;;) {
    auto next = NextLine(kMaxRegFileLine);
    if (auto* fault = std::get_if<RegFileError>(&next)) return *fault;
    const auto& current = std::get<std::optional<Line>>(next);
    if (!current) return std::nullopt;
    const int line_number = current->number;
    const auto error = [&](std::string what) { return RegFileError{line_number, std::move(what)}; };
    std::string_view line = TrimLeft(current->text);
    if (IsCommentOrBlank(line)) continue;

    if (line[0] == '[') {
      const std::size_t close = line.rfind(']');
      if (close == std::string_view::npos) return error("']' missing");
      if (!Trim(line.substr(close + 1)).empty()) return error("text after ']'");
      std::string_view name = line.substr(1, close - 1);
      RegFileKey key;
      if (!name.empty() && name[0] == '-') {
        key.remove = true;
        name.remove_prefix(1);
      }
      if (name.find('\0') != std::string_view::npos)
        return error("the key name holds a NUL byte, which no key name can hold");
      const auto path = ParseKeyPath(name);
      if (!path) {
        const std::string_view root = name.substr(0, name.find('\\'));
        for (const std::string_view other : {"HKEY_USERS", "HKU", "HKEY_CURRENT_CONFIG", "HKCC"})
          if (text::EqualsIgnoreCase(root, other))
            return error(std::string(root) + " is a root this registry does not have (only " +
                         "HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT)");
        return error("invalid key name \"" + std::string(name) + "\"");
      }
      if (key.remove && path->sub_key.empty())
        return error("a root key cannot be deleted: [-" + std::string(name) + "]");
      if (!key.remove) {
        if (std::string problem = registry::KeyPathProblem(path->root, path->sub_key);
            !problem.empty())
          return error(std::move(problem));
      }
      key.key = *path;
      on_key(key);
      in_key = true;
      continue;
    }

    if (line[0] != '"' && line[0] != '@') return error("unrecognised line");
    if (!in_key) return error("value outside a key");
    RegFileValue value;
    std::string_view rest;
    if (line[0] == '@') {
      rest = line.substr(1);
    } else {
      std::string why;
      auto name = ParseQuoted(line, &rest, true, &why);
      if (!name) return error(why);
      // The registry's calls take a name up to its first NUL: the rest would be lost, and another
      // value of the shorter name written over.
      if (name->find('\0') != std::string::npos)
        return error("the value name holds a NUL byte, which no value name can hold");
      if (std::string problem = registry::ValueNameProblem(*name); !problem.empty())
        return error(std::move(problem));
      value.name = std::move(*name);
    }
    rest = TrimLeft(rest);
    if (rest.empty() || rest[0] != '=') return error("'=' expected after the value name");
    rest = TrimLeft(rest.substr(1));

    if (Trim(WithoutComment(rest)) == "-") {
      value.remove = true;
    } else if (!rest.empty() && rest[0] == '"') {
      std::string_view after;
      std::string why;
      auto data = ParseQuoted(rest, &after, false, &why);
      if (!data) return error(why);
      if (!EndsData(after)) return error("text after the closing quote");
      value.type = REG_SZ;
      value.data = std::move(*data) + '\0';
    } else if (StartsWithNoCase(rest, "dword:")) {
      const auto v = ParseHex(Trim(WithoutComment(rest.substr(6))), 8);
      if (!v) return error("invalid dword data");
      value.type = REG_DWORD;
      for (int b = 0; b < 4; ++b) value.data += static_cast<char>((*v >> (8 * b)) & 0xFF);
    } else if (StartsWithNoCase(rest, "hex")) {
      rest.remove_prefix(3);
      value.type = REG_BINARY;
      if (!rest.empty() && rest[0] == '(') {
        const std::size_t close = rest.find(')');
        const auto type =
            close == std::string_view::npos ? std::nullopt : ParseHex(rest.substr(1, close - 1), 8);
        if (!type) return error("invalid value type");
        value.type = *type;
        rest.remove_prefix(close + 1);
      }
      if (rest.empty() || rest[0] != ':') return error("':' expected after hex");
      // The items are taken line by line as the data continues, so that only the data is held.
      std::string pending(Trim(WithoutComment(rest.substr(1))));
      std::string& data = value.data;
      while (!pending.empty() && pending.back() == '\\') {  // continued on the next line
        pending.pop_back();
        if (auto why = TakeHexItems(&pending, false, &data)) return error(std::move(*why));
        if (data.size() > kMaxRegFileData)
          return error("the value's data is larger than " + std::to_string(kMaxRegFileData >> 20) +
                       " MiB, more than one value of a registry file holds");
        for (;;) {
          auto more = NextLine(kMaxRegFileLine);
          if (auto* fault = std::get_if<RegFileError>(&more)) return *fault;
          const auto& continued = std::get<std::optional<Line>>(more);
          // A file cut short inside the data would store part of it.
          if (!continued) return error("the file ends before the data continued here");
          if (IsCommentOrBlank(continued->text)) continue;
          pending += Trim(WithoutComment(continued->text));
          break;
        }
      }
      if (auto why = TakeHexItems(&pending, true, &data)) return error(std::move(*why));
      if (data.size() > kMaxRegFileData)
        return error("the value's data is larger than " + std::to_string(kMaxRegFileData >> 20) +
                     " MiB, more than one value of a registry file holds");
      if (value.type == REG_SZ || value.type == REG_EXPAND_SZ || value.type == REG_MULTI_SZ) {
        if (eight_bit_data_) {
          data = EightBitToUtf8(data);
          // The older form's editor stores this text as Unicode with its terminating null, which
          // the file need not give.
          if ((value.type == REG_EXPAND_SZ || value.type == REG_MULTI_SZ) && !data.empty() &&
              data.back() != '\0')
            data += '\0';
        } else {
          if (data.size() % 2) return error("odd number of bytes in UTF-16 text");
          bool lone = false;
          data = Utf16LeToUtf8(data, &lone);
          if (lone)
            return error("the UTF-16 text holds a lone surrogate, which stands for no character");
        }
      }
    } else {
      return error("unrecognised value data");
    }
    on_value(value);
  }
}

}  // namespace regtool
