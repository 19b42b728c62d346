// Read-only keys that are not stored but computed from elsewhere, shown inside a stored tree (the
// desktop's file type database below HKEY_LOCAL_MACHINE\Software\Classes, and so below
// HKEY_CLASSES_ROOT). Keys and values really stored take precedence over a layer's with the same
// name; a key that exists only in a layer opens for reading only (any write right is refused with
// ERROR_ACCESS_DENIED) and cannot be deleted. RegCreateKeyExA with a write right on such a key
// creates a stored key in front of it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/registry/WinReg.h"

namespace registry {

class VirtualLayer {
 public:
  struct Value {
    std::string name;  // "" is the default value
    DWORD type = REG_SZ;
    std::string data;  // bytes as RegQueryValueExA returns them (REG_SZ with its null)
  };

  virtual ~VirtualLayer() = default;
  // path: the key's components below the mount point, as the caller spelled them; the layer
  // compares them without regard to case. The empty path is the mount point itself.
  virtual bool KeyExists(const std::vector<std::string>& path) const = 0;
  // The direct subkeys and the values of an existing key, in any order.
  virtual std::vector<std::string> SubKeyNames(const std::vector<std::string>& path) const = 0;
  virtual std::vector<Value> Values(const std::vector<std::string>& path) const = 0;
};

// Shows layer below root\path (root one of the predefined keys; HKEY_CLASSES_ROOT means
// HKEY_LOCAL_MACHINE\Software\Classes). The layer must answer from any thread.
void MountLayer(HKEY root, const std::string& path, std::shared_ptr<const VirtualLayer> layer);
void UnmountLayer(const VirtualLayer* layer);

}  // namespace registry
