#include "rename/engine/Brindlework_RegistryRoutines.h"

#include <optional>

#include "platform/vcl/Registry.h"
#include "platform/vcl/SysUtils.h"

namespace {

std::string FromRoot(const std::string& key) { return key.starts_with('\\') ? key : "\\" + key; }

// The stored text of a value, or nothing when the key or the value does not exist.
std::optional<std::string> ReadText(HKEY root, const std::string& key, const std::string& name) {
  vcl::TRegistry reg(KEY_ALL_ACCESS);
  reg.SetRootKey(root);
  if (!reg.OpenKey(FromRoot(key), false)) {
    reg.SetAccess(KEY_READ);
    if (!reg.OpenKey(FromRoot(key), false)) return std::nullopt;
  }
  if (!reg.ValueExists(name)) return std::nullopt;
  return reg.ReadString(name);
}

// True when the value is stored as this very text, as a write would leave it.
bool HoldsText(HKEY root, const std::string& key, const std::string& name,
               const std::string& text) {
  vcl::TRegistry reg(KEY_READ);
  reg.SetRootKey(root);
  return reg.OpenKey(FromRoot(key), false) && reg.ValueExists(name) &&
         reg.GetDataType(name) == vcl::rdString && reg.ReadString(name) == text;
}

template <typename Write>
bool WriteValue(HKEY root, const std::string& key, Write write) {
  vcl::TRegistry reg(KEY_ALL_ACCESS);
  reg.SetRootKey(root);
  if (!reg.OpenKey(FromRoot(key), true)) return false;
  write(reg);
  return true;
}

}  // namespace

std::string ReadRegString(HKEY Root, const std::string& Key, const std::string& Name,
                          const std::string& Default) {
  return ReadText(Root, Key, Name).value_or(Default);
}

int ReadRegInteger(HKEY Root, const std::string& Key, const std::string& Name, int Default) {
  const std::optional<std::string> stored = ReadText(Root, Key, Name);
  if (!stored) return Default;
  std::string text = *stored;
  if (text.size() > 2 && (text.starts_with("0x") || text.starts_with("0X")))
    text = "$" + text.substr(2);
  return vcl::StrToIntDef(text, Default);
}

bool ReadRegBool(HKEY Root, const std::string& Key, const std::string& Name, bool Default) {
  return ReadRegInteger(Root, Key, Name, Default ? 1 : 0) != 0;
}

bool WriteRegString(HKEY Root, const std::string& Key, const std::string& Name,
                    const std::string& Value) {
  // A write makes the settings database sync to the disk, some 20 ms, which the quick rename
  // would pay at each run to store the settings it has just read: a value that holds the text
  // already is left as it is.
  if (HoldsText(Root, Key, Name, Value)) return true;
  return WriteValue(Root, Key, [&](vcl::TRegistry& reg) { reg.WriteString(Name, Value); });
}

bool WriteRegInteger(HKEY Root, const std::string& Key, const std::string& Name, int Value) {
  return WriteRegString(Root, Key, Name, std::to_string(Value));
}

bool WriteRegBool(HKEY Root, const std::string& Key, const std::string& Name, bool Value) {
  return WriteRegString(Root, Key, Name, Value ? "1" : "0");
}
