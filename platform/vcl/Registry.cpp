/*
 * Keeps one open registry key and runs the value and enumeration calls on it. A path is resolved
 * in two steps: IsRelative picks the base through BaseKey, and WithoutLeadingBackslash gives the
 * text passed to the call. OpenKey and OpenKeyReadOnly hand their new handle to ChangeKey, which
 * closes the old one, and the destructor closes the last. Typed reads ask GetDataInfo for type or
 * size before they fetch data, and writes end in PutData. Some failures come back as a plain
 * result, others as ERegistryException.
 */
#include "platform/vcl/Registry.h"

#include <cstring>

#include "platform/vcl/ResStrings.h"

namespace vcl {
namespace {

// Types outside these four, REG_NONE among them, become rdUnknown, which ReadBinaryData accepts as
// raw bytes.
TRegDataType ToRegData(DWORD type) {
  switch (type) {
    case REG_SZ:
      return rdString;
    case REG_EXPAND_SZ:
      return rdExpandString;
    case REG_DWORD:
      return rdInteger;
    case REG_BINARY:
      return rdBinary;
    default:
      return rdUnknown;
  }
}

// Drops one backslash only: "\Software\App" becomes "Software\App". The result no longer shows
// where the path starts, so IsRelative has to be asked about the original key.
std::string WithoutLeadingBackslash(const std::string& key) {
  return !key.empty() && key[0] == '\\' ? key.substr(1) : key;
}

}  // namespace

TRegistry::TRegistry() = default;

TRegistry::TRegistry(REGSAM access) : access_(access) {}

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(HKEY root) {
  CloseKey();
  root_key_ = root;
}

HKEY TRegistry::BaseKey(bool relative) const {
  return current_key_ && relative ? current_key_ : root_key_;
}

// Takes ownership of key. The close comes first because CloseKey clears both fields; path is held
// by value, so text built from current_path_ survives that.
void TRegistry::ChangeKey(HKEY key, std::string path) {
  CloseKey();
  current_key_ = key;
  current_path_ = std::move(path);
}

// Does nothing when no key is open, so SetRootKey, ChangeKey and the destructor call it without a
// test.
void TRegistry::CloseKey() {
  if (!current_key_) return;
  RegCloseKey(current_key_);
  current_key_ = nullptr;
  current_path_.clear();
}

bool TRegistry::OpenKey(const std::string& key, bool can_create) {
  const bool relative = IsRelative(key);
  std::string path = WithoutLeadingBackslash(key);
  HKEY opened = nullptr;
  LONG result;
  // An empty path means the base key itself, so there is nothing to create and it is opened even
  // when can_create is set.
  if (!can_create || path.empty()) {
    result = RegOpenKeyExA(BaseKey(relative), path.c_str(), 0, access_, &opened);
  } else {
    DWORD disposition = 0;
    result = RegCreateKeyExA(BaseKey(relative), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                             access_, nullptr, &opened, &disposition);
  }
  // A settings database that takes no writes at all (a read-only file or file system) is still
  // read: the key is opened for reading, and a write to it fails as a refused write does.
  if (result == ERROR_ACCESS_DENIED && !registry::DatabaseWritable())
    result = RegOpenKeyExA(BaseKey(relative), path.c_str(), 0, KEY_READ, &opened);
  // A failed open leaves the previous key and its path as they were.
  if (result != ERROR_SUCCESS) return false;
  // Must come before ChangeKey, which clears current_path_. With Software open, "App" gives
  // "Software\App", "" keeps "Software", and "\App" gives "App".
  if (current_key_ && relative) path = path.empty() ? current_path_ : current_path_ + "\\" + path;
  ChangeKey(opened, std::move(path));
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
  const bool relative = IsRelative(key);
  std::string path = WithoutLeadingBackslash(key);
  HKEY opened = nullptr;
  if (RegOpenKeyExA(BaseKey(relative), path.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
    return false;
  // Later OpenKey and CreateKey calls ask for KEY_READ too, until SetAccess changes it.
  access_ = KEY_READ;
  if (current_key_ && relative) path = path.empty() ? current_path_ : current_path_ + "\\" + path;
  ChangeKey(opened, std::move(path));
  return true;
}

// Returns true or throws, never false; the open key stays the current one.
bool TRegistry::CreateKey(const std::string& key) {
  HKEY created = nullptr;
  DWORD disposition = 0;
  const std::string path = WithoutLeadingBackslash(key);
  if (RegCreateKeyExA(BaseKey(IsRelative(key)), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      access_, nullptr, &created, &disposition) != ERROR_SUCCESS)
    throw ERegistryException(SRegCreateFailed, {key});
  RegCloseKey(created);
  return true;
}

// The caller owns the returned handle and must close it. Null stands for any failure, not just a
// missing key.
HKEY TRegistry::GetKey(const std::string& key, REGSAM access) {
  HKEY opened = nullptr;
  const std::string path = WithoutLeadingBackslash(key);
  if (RegOpenKeyExA(BaseKey(IsRelative(key)), path.c_str(), 0, access, &opened) != ERROR_SUCCESS)
    return nullptr;
  return opened;
}

// Tests by opening for reading, so a key that exists but refuses KEY_READ counts as missing.
bool TRegistry::KeyExists(const std::string& key) {
  HKEY opened = GetKey(key, KEY_READ);
  if (opened) RegCloseKey(opened);
  return opened != nullptr;
}

bool TRegistry::DeleteKey(const std::string& key) {
  const std::string path = WithoutLeadingBackslash(key);
  // An empty path would name the base key itself, so "" and "\" are refused instead of reaching
  // the open key or the root.
  if (path.empty()) return false;
  return RegDeleteTreeA(BaseKey(IsRelative(key)), path.c_str()) == ERROR_SUCCESS;
}

// A failed query reads as no subkeys.
bool TRegistry::HasSubKeys() {
  DWORD sub_keys = 0;
  return RegQueryInfoKeyA(current_key_, nullptr, nullptr, nullptr, &sub_keys, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
         sub_keys > 0;
}

void TRegistry::GetKeyNames(std::vector<std::string>& names) {
  names.clear();
  DWORD max_len = 0;
  if (RegQueryInfoKeyA(current_key_, nullptr, nullptr, nullptr, nullptr, &max_len, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return;
  // max_len does not count the terminating null, hence one more.
  std::string buffer(max_len + 1, '\0');
  for (DWORD i = 0;; ++i) {
    // Set again in each round: the call takes the room in the buffer, null included, and gives
    // back the length of the name without it.
    DWORD size = static_cast<DWORD>(buffer.size());
    LONG r =
        RegEnumKeyExA(current_key_, i, buffer.data(), &size, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_MORE_DATA) {  // a longer name added since the count
      buffer.resize(size + 1);
      size = static_cast<DWORD>(buffer.size());
      r = RegEnumKeyExA(current_key_, i, buffer.data(), &size, nullptr, nullptr, nullptr, nullptr);
    }
    // The end of the list arrives here as an error code; any other failure also stops the loop and
    // keeps the names found so far.
    if (r != ERROR_SUCCESS) break;
    names.emplace_back(buffer.data(), size);
  }
}

// The same walk as GetKeyNames, over the names of the open key's values.
void TRegistry::GetValueNames(std::vector<std::string>& names) {
  names.clear();
  DWORD max_len = 0;
  if (RegQueryInfoKeyA(current_key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       &max_len, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return;
  std::string buffer(max_len + 1, '\0');
  for (DWORD i = 0;; ++i) {
    DWORD size = static_cast<DWORD>(buffer.size());
    LONG r =
        RegEnumValueA(current_key_, i, buffer.data(), &size, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_MORE_DATA) {
      buffer.resize(size + 1);
      size = static_cast<DWORD>(buffer.size());
      r = RegEnumValueA(current_key_, i, buffer.data(), &size, nullptr, nullptr, nullptr, nullptr);
    }
    if (r != ERROR_SUCCESS) break;
    names.emplace_back(buffer.data(), size);
  }
}

bool TRegistry::GetDataInfo(const std::string& name, DataInfo* info) {
  // With no data buffer the call reports only type and size, in bytes.
  return RegQueryValueExA(current_key_, name.c_str(), nullptr, &info->type, nullptr, &info->size) ==
         ERROR_SUCCESS;
}

bool TRegistry::ValueExists(const std::string& name) {
  DataInfo info;
  return GetDataInfo(name, &info);
}

bool TRegistry::DeleteValue(const std::string& name) {
  return RegDeleteValueA(current_key_, name.c_str()) == ERROR_SUCCESS;
}

// rdUnknown means a missing value as well as a type ToRegData does not map; ValueExists tells them
// apart.
TRegDataType TRegistry::GetDataType(const std::string& name) {
  DataInfo info;
  return GetDataInfo(name, &info) ? ToRegData(info.type) : rdUnknown;
}

// A string's size includes the null stored with it: after WriteString of "abc" it is 4.
int TRegistry::GetDataSize(const std::string& name) {
  DataInfo info;
  return GetDataInfo(name, &info) ? static_cast<int>(info.size) : -1;
}

std::string TRegistry::ReadString(const std::string& name) {
  DataInfo info;
  // A value without data returns before its type is looked at, so even an empty REG_BINARY gives
  // "".
  if (!GetDataInfo(name, &info) || info.size == 0) return "";
  std::string data(info.size, '\0');
  DWORD size = info.size;
  DWORD type = REG_NONE;
  if (RegQueryValueExA(current_key_, name.c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
    throw ERegistryException(SRegGetDataFailed, {name});
  // Judges the type reported along with the data, not the earlier one in info.
  if (type != REG_SZ && type != REG_EXPAND_SZ) throw ERegistryException(SInvalidRegType, {name});
  // size now holds the bytes delivered. The four bytes of "abc" and its null give "abc"; data
  // without a null is kept whole.
  data.resize(size);
  return data.substr(0, data.find('\0'));
}

int TRegistry::ReadInteger(const std::string& name) {
  DataInfo info;
  if (!GetDataInfo(name, &info)) throw ERegistryException(SRegGetDataFailed, {name});
  if (info.type != REG_DWORD) throw ERegistryException(SInvalidRegType, {name});
  // A signed 32-bit target, so a stored 0xFFFFFFFF reads as -1.
  std::int32_t value = 0;
  DWORD size = sizeof value;
  if (RegQueryValueExA(current_key_, name.c_str(), nullptr, nullptr,
                       reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
    throw ERegistryException(SRegGetDataFailed, {name});
  return value;
}

bool TRegistry::ReadBool(const std::string& name) { return ReadInteger(name) != 0; }

int TRegistry::ReadBinaryData(const std::string& name, void* buffer, int buffer_size) {
  DataInfo info;
  if (!GetDataInfo(name, &info)) return 0;
  const TRegDataType kind = ToRegData(info.type);
  // Checked before anything is copied: 16 bytes fit a buffer of 16, 17 raise.
  if ((kind != rdBinary && kind != rdUnknown) || static_cast<int>(info.size) > buffer_size)
    throw ERegistryException(SInvalidRegType, {name});
  DWORD size = info.size;
  if (RegQueryValueExA(current_key_, name.c_str(), nullptr, nullptr, static_cast<BYTE*>(buffer),
                       &size) != ERROR_SUCCESS)
    throw ERegistryException(SRegGetDataFailed, {name});
  return static_cast<int>(size);
}

// size counts bytes, so callers with text must include its null.
void TRegistry::PutData(const std::string& name, const void* data, DWORD size, DWORD type) {
  if (RegSetValueExA(current_key_, name.c_str(), 0, type, static_cast<const BYTE*>(data), size) !=
      ERROR_SUCCESS)
    throw ERegistryException(SRegSetDataFailed, {name});
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  // The added byte is the null that c_str() guarantees. A null inside value is stored too, but
  // ReadString stops at it.
  PutData(name, value.c_str(), static_cast<DWORD>(value.size() + 1), REG_SZ);
}

void TRegistry::WriteExpandString(const std::string& name, const std::string& value) {
  PutData(name, value.c_str(), static_cast<DWORD>(value.size() + 1), REG_EXPAND_SZ);
}

void TRegistry::WriteInteger(const std::string& name, int value) {
  // Fixes the width at the four bytes that REG_DWORD holds.
  const std::int32_t data = value;
  PutData(name, &data, sizeof data, REG_DWORD);
}

// Stored as a REG_DWORD of 1 or 0, the type ReadBool needs.
void TRegistry::WriteBool(const std::string& name, bool value) {
  WriteInteger(name, value ? 1 : 0);
}

void TRegistry::WriteBinaryData(const std::string& name, const void* buffer, int buffer_size) {
  PutData(name, buffer, static_cast<DWORD>(buffer_size), REG_BINARY);
}

}  // namespace vcl
