// The rename programs' settings: the values of one key below HKEY_CURRENT_USER, each with its
// name, type and default, read and written through the registry routines (every value stored as
// text, one open and close per call, nothing cached). Both rename programs share them.
#pragma once

#include <string>

inline constexpr const char* kSettingsKey = "Software\\Brindlework\\Quillon";

namespace settings {

// A read yields the default when the key or the value is missing, or when the stored text is
// empty or no number; a value stored with a type other than text raises vcl::ERegistryException
// ("Invalid data type for '%s'"), which the caller reports.

// Stored as "1" or "0"; any number other than 0 reads as true.
struct BoolValue {
  const char* name;
  bool fallback;
  bool Read() const;
  bool Write(bool value) const;  // false: the key cannot be opened
};

// Stored in decimal; "0x" or "$" in front reads as hexadecimal.
struct IntValue {
  const char* name;
  int fallback;
  int Read() const;
  bool Write(int value) const;
};

struct TextValue {
  const char* name;
  const char* fallback;
  std::string Read() const;
  bool Write(const std::string& value) const;
};

// The naming settings: the rename dialog stores all five when OK renames; the context menu and
// the drop window keep a file's name as the generic name for next time.
inline constexpr TextValue kGenericName{"GenericName", "New name"};
inline constexpr BoolValue kUseDivider{"UseDivider", true};
// The divider is the Dividers text rather than one blank.
inline constexpr BoolValue kUseOther{"UseOther", false};
inline constexpr TextValue kDividers{"Dividers", ""};
// The least number of counter digits; the dialog writes only 1 to 4, and reads check no range.
inline constexpr IntValue kDigits{"Digits", 3};

// The drop window's. Nothing writes AlwaysOnTop: a switch made in the window lasts until it
// closes. Left or Top at kCentred centres the window on the screen.
inline constexpr BoolValue kAlwaysOnTop{"AlwaysOnTop", true};
inline constexpr int kCentred = -1;
inline constexpr IntValue kLeft{"Left", kCentred};
inline constexpr IntValue kTop{"Top", kCentred};

}  // namespace settings
