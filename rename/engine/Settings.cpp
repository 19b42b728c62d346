#include "rename/engine/Settings.h"

#include "platform/registry/WinReg.h"
#include "rename/engine/Brindlework_RegistryRoutines.h"

namespace settings {

bool BoolValue::Read() const {
  return ReadRegBool(HKEY_CURRENT_USER, kSettingsKey, name, fallback);
}

bool BoolValue::Write(bool value) const {
  return WriteRegBool(HKEY_CURRENT_USER, kSettingsKey, name, value);
}

int IntValue::Read() const {
  return ReadRegInteger(HKEY_CURRENT_USER, kSettingsKey, name, fallback);
}

bool IntValue::Write(int value) const {
  return WriteRegInteger(HKEY_CURRENT_USER, kSettingsKey, name, value);
}

std::string TextValue::Read() const {
  // An emptied text would give an empty generic name and an empty example; it reads as unset.
  std::string text = ReadRegString(HKEY_CURRENT_USER, kSettingsKey, name, fallback);
  return text.empty() ? fallback : text;
}

bool TextValue::Write(const std::string& value) const {
  return WriteRegString(HKEY_CURRENT_USER, kSettingsKey, name, value);
}

}  // namespace settings
