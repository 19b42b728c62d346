// The class library's INI file reader, with the rules of the Windows profile-string functions.
//
// The file is text lines:
//   [Section]          a section header; blanks around the name are dropped, text after "]" ignored
//   key = value        a value of the section above; lines before the first header belong to none
//   ; comment          a whole-line comment (a ";" after a value is part of the value)
// Section and key names match without regard to case (Unicode case folding). Blanks (spaces and
// tabs) around names and values are dropped, then one pair of matching quotes ("..." or '...')
// around a value; the value is cut to 1023 bytes, never inside a UTF-8 sequence. Lines end with
// "\n", "\r\n" or "\r"; a UTF-8 byte order mark at the start is skipped. Any other line is skipped.
//
// Duplicates: as the profile functions do, the first section of a name is the only one read, and
// within it the first line of a key wins; a later section of the same name is never looked at.
//
// The file is read once, when the object is made, and at most its first kMaxFileSize bytes: a
// binary or huge file reads as whatever lines its first mebibyte makes, and never costs more memory
// than that. A missing or unreadable file, or one that is not a regular file, reads as empty.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vcl {

class TIniFile {
 public:
  static constexpr std::size_t kMaxFileSize = 1 << 20;
  static constexpr std::size_t kMaxValueLength = 1023;

  explicit TIniFile(const std::string& file_name);

  const std::string& FileName() const { return file_name_; }

  // The value as written (see above), "" for "key=" with nothing after it; default_value when the
  // section or the key is missing.
  std::string ReadString(const std::string& section, const std::string& ident,
                         const std::string& default_value) const;
  // Decimal, or hexadecimal after "$" or "0x" (up to 8 digits, which wrap: "0xFFFFFFFF" is -1),
  // with an optional sign before decimal or "$" digits. An empty value, anything else after the
  // number, or a decimal number out of the 32-bit range gives default_value.
  int ReadInteger(const std::string& section, const std::string& ident, int default_value) const;
  // An integer: 0 is false, any other number true; no integer gives default_value.
  bool ReadBool(const std::string& section, const std::string& ident, bool default_value) const;

  // As in the class library: a section exists when it holds at least one key, so a bare header
  // does not count.
  bool SectionExists(const std::string& section) const;
  // Whether the section holds the key, whatever its value (an empty one included).
  bool ValueExists(const std::string& section, const std::string& ident) const;

 private:
  struct Found {
    bool section = false;  // the section has at least one key
    bool key = false;
    std::string_view value;
  };
  // One pass over the first section named section; stops at the first line of ident (when not
  // empty).
  Found Find(std::string_view section, std::string_view ident) const;

  std::string file_name_;
  std::string text_;
};

}  // namespace vcl
