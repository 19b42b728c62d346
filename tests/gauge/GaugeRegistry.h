// The gauge's settings below HKEY_LOCAL_MACHINE, as the gauge's tests store them before a start and
// read them back after it.
#pragma once

#include <string>

#include "platform/vcl/Registry.h"

namespace gauge_tests {

inline void Store(const std::string& key, const std::string& name, int value) {
  vcl::TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  reg.OpenKey(key, true);
  reg.WriteInteger(name, value);
}

inline void Store(const std::string& key, const std::string& name, const std::string& value) {
  vcl::TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  reg.OpenKey(key, true);
  reg.WriteString(name, value);
}

// The stored value as text, "" when absent.
inline std::string Stored(const std::string& key, const std::string& name) {
  vcl::TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  if (!reg.OpenKeyReadOnly(key) || !reg.ValueExists(name)) return "";
  if (reg.GetDataType(name) == vcl::rdInteger) return std::to_string(reg.ReadInteger(name));
  return reg.ReadString(name);
}

}  // namespace gauge_tests
