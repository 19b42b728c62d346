// Key names and the .reg text formats ("Windows Registry Editor Version 5.00", and "REGEDIT4" for
// reading), for the reg program.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/registry/WinReg.h"

namespace regtool {

// A key given on the command line or in a file: ROOT\sub\path, with the root as HKCU, HKLM, HKCR
// or their long names, in any case.
struct KeyPath {
  HKEY root = nullptr;
  std::string sub_key;           // components joined by "\", no empty ones
  std::string FullName() const;  // with the long root name
};
std::optional<KeyPath> ParseKeyPath(std::string_view text);

// UTF-8 to UTF-16LE and back. Bytes that are not UTF-8 travel as the lone surrogates
// U+DC80..U+DCFF, so that any stored text survives an export and import. Any other lone surrogate
// stands for no text: *lone_surrogate is set, and U+FFFD put in its place.
std::string Utf8ToUtf16Le(std::string_view utf8);
std::string Utf16LeToUtf8(std::string_view utf16, bool* lone_surrogate = nullptr);

// "REG_SZ" and so on; REG_NONE for types without a name of their own.
std::string TypeName(DWORD type);
std::optional<DWORD> TypeFromName(std::string_view name);
// Data as a query prints it.
std::string DisplayData(DWORD type, const std::string& data);

// The lines of one value in a .reg file (hex data wrapped with "\" continuations), without the
// final line break.
std::string ValueLines(const std::string& name, DWORD type, const std::string& data);
constexpr std::string_view kRegFileHeader = "Windows Registry Editor Version 5.00";
// The older, 8-bit form, which import also reads.
constexpr std::string_view kRegEdit4Header = "REGEDIT4";

// What a .reg file says, one piece at a time: a key to create (or, with remove, to delete with
// everything below it), then the values to set (or remove) in it.
struct RegFileKey {
  KeyPath key;
  bool remove = false;
};
struct RegFileValue {
  std::string name;
  bool remove = false;
  DWORD type = REG_NONE;
  std::string data;
};
struct RegFileError {
  int line;
  std::string what;
};

// Bounds of what one line and one value's data may hold, so that reading a file takes memory
// bounded whatever its size; the registry's own values stay far below them.
constexpr std::size_t kMaxRegFileLine = std::size_t{8} << 20;
constexpr std::size_t kMaxRegFileData = std::size_t{8} << 20;

// Reads a .reg file as it comes, line by line: UTF-8 with or without a byte order mark, or
// UTF-16LE with one. Text without a byte order mark is 8-bit text: UTF-8 where a line is, or else
// the Windows-1252 code page of the systems that write such files (each byte its own character,
// so nothing is lost). In a "REGEDIT4" file, hex(1), hex(2) and hex(7) data are 8-bit text too.
// Lines starting with ';' or '#' are comments, and a ';' comment may follow a value's data and a
// continuation's backslash.
class RegFileReader {
 public:
  // Fills buffer with up to size bytes of the file, 0 at its end.
  using ReadBytes = std::function<std::size_t(char* buffer, std::size_t size)>;
  explicit RegFileReader(ReadBytes read) : read_(std::move(read)) {}

  // Reads up to the header and checks it; what is no registry file is refused by its first bytes.
  std::optional<RegFileError> ReadHeader();
  // Hands each key and value to the callbacks as soon as it is read; the first fault of the file
  // ends the reading. A callback that fails throws.
  std::optional<RegFileError> ReadBody(const std::function<void(const RegFileKey&)>& key,
                                       const std::function<void(const RegFileValue&)>& value);

 private:
  enum class Encoding { kEightBit, kUtf8, kUtf16 };
  struct Line {
    std::string text;
    int number = 0;
  };
  // The next line, decoded, without its line end; nothing at the end of the file.
  std::variant<std::optional<Line>, RegFileError> NextLine(std::size_t max_bytes);
  bool Fill();

  ReadBytes read_;
  std::string buffer_;
  std::size_t start_ = 0;    // of the unread part of buffer_
  std::size_t scanned_ = 0;  // where the search for the line end goes on
  bool at_end_ = false, started_ = false, eight_bit_data_ = false;
  Encoding encoding_ = Encoding::kEightBit;
  int line_number_ = 0;
};

}  // namespace regtool
