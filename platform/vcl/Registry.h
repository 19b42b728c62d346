// The class library's registry object over the registry service.
#pragma once

#include <string>
#include <vector>

#include "platform/registry/WinReg.h"
#include "platform/vcl/SysUtils.h"

namespace vcl {

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

class ERegistryException : public Exception {
 public:
  using Exception::Exception;
};

class TRegistry {
 public:
  TRegistry();  // HKEY_CURRENT_USER, KEY_ALL_ACCESS
  explicit TRegistry(REGSAM access);
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  HKEY RootKey() const { return root_key_; }
  // Closes the open key.
  void SetRootKey(HKEY root);
  REGSAM Access() const { return access_; }
  void SetAccess(REGSAM access) { access_ = access; }
  // The open key (null when none), and its path below the root without a leading backslash.
  HKEY CurrentKey() const { return current_key_; }
  const std::string& CurrentPath() const { return current_path_; }

  // A key beginning with "\" is taken from the root, any other from the open key (from the root
  // when none is open). Opens with Access(), creating the key when can_create; on success the
  // previous key is closed.
  bool OpenKey(const std::string& key, bool can_create);
  // Opens with KEY_READ, which also becomes Access() on success.
  bool OpenKeyReadOnly(const std::string& key);
  void CloseKey();
  // Creates a key without opening it; raises ERegistryException (SRegCreateFailed) on failure.
  bool CreateKey(const std::string& key);
  bool KeyExists(const std::string& key);
  // Deletes the key with everything below it.
  bool DeleteKey(const std::string& key);
  bool HasSubKeys();
  void GetKeyNames(std::vector<std::string>& names);
  void GetValueNames(std::vector<std::string>& names);

  // Values of the open key.
  bool ValueExists(const std::string& name);
  bool DeleteValue(const std::string& name);
  TRegDataType GetDataType(const std::string& name);
  int GetDataSize(const std::string& name);  // -1 when missing

  // "" for a missing value or one without data; the text up to its first null (not expanded)
  // for REG_SZ and REG_EXPAND_SZ; any other type raises ERegistryException (SInvalidRegType).
  std::string ReadString(const std::string& name);
  // Needs REG_DWORD (SInvalidRegType otherwise; SRegGetDataFailed when missing).
  int ReadInteger(const std::string& name);
  bool ReadBool(const std::string& name);
  // Copies a REG_BINARY (or untyped) value; returns its size, 0 when missing. A larger value or
  // another type raises SInvalidRegType.
  int ReadBinaryData(const std::string& name, void* buffer, int buffer_size);

  // A refused write raises ERegistryException (SRegSetDataFailed).
  void WriteString(const std::string& name, const std::string& value);
  void WriteExpandString(const std::string& name, const std::string& value);
  void WriteInteger(const std::string& name, int value);
  void WriteBool(const std::string& name, bool value);
  void WriteBinaryData(const std::string& name, const void* buffer, int buffer_size);

 private:
  struct DataInfo {
    DWORD type = REG_NONE;
    DWORD size = 0;
  };
  // The key a path is taken from: the open key for a relative path, else the root.
  HKEY BaseKey(bool relative) const;
  static bool IsRelative(const std::string& key) { return key.empty() || key[0] != '\\'; }
  void ChangeKey(HKEY key, std::string path);
  HKEY GetKey(const std::string& key, REGSAM access);
  bool GetDataInfo(const std::string& name, DataInfo* info);
  void PutData(const std::string& name, const void* data, DWORD size, DWORD type);

  HKEY root_key_ = HKEY_CURRENT_USER;
  REGSAM access_ = KEY_ALL_ACCESS;
  HKEY current_key_ = nullptr;
  std::string current_path_;
};

}  // namespace vcl
