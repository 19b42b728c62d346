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
  return WriteValue(Root, Key, [&](vcl::TRegistry& reg) { reg.WriteString(Name, Value); });
}

bool WriteRegInteger(HKEY Root, const std::string& Key, const std::string& Name, int Value) {
  return WriteRegString(Root, Key, Name, std::to_string(Value));
}

bool WriteRegBool(HKEY Root, const std::string& Key, const std::string& Name, bool Value) {
  return WriteRegString(Root, Key, Name, Value ? "1" : "0");
}
