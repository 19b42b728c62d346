// Key names and the .reg text formats ("Windows Registry Editor Version 5.00", and "REGEDIT4" for
// reading), for the reg program.
#pragma once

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
// U+DC80..U+DCFF, so that any stored text survives an export and import.
std::string Utf8ToUtf16Le(std::string_view utf8);
std::string Utf16LeToUtf8(std::string_view utf16);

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

struct RegFileValue {
  std::string name;
  bool remove = false;
  DWORD type = REG_NONE;
  std::string data;
};
struct RegFileKey {
  KeyPath key;
  bool remove = false;
  std::vector<RegFileValue> values;
};
struct RegFileError {
  int line;
  std::string what;
};
// Reads a whole file: UTF-8 with or without a byte order mark, or UTF-16LE with one; a REGEDIT4
// file's 8-bit text as UTF-8 where it is, or else as Windows-1252. Lines starting with ';' or '#'
// are comments, and a ';' comment may follow a value's data and a continuation's backslash.
// Nothing is returned for a file with any fault.
std::variant<std::vector<RegFileKey>, RegFileError> ParseRegFile(std::string_view bytes);

// Whether the first bytes of a file can begin a registry file, before the rest is read: the error
// ParseRegFile would give for its header; nothing when the header is right, or when more bytes are
// needed to tell (at_end: there are no more).
std::optional<RegFileError> CheckRegFileStart(std::string_view prefix, bool at_end, bool* decided);

}  // namespace regtool
