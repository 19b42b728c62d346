// Loading an in-process server module, as a host or a registration tool does: the module is
// opened with dlopen and its exports are found by name.
#pragma once

#include <memory>
#include <string>

#include "platform/com/Unknwn.h"

namespace com {

class InprocModule {
 public:
  // Opens the module file; a path without a folder is taken in the current folder, never from the
  // library search path. Raises std::runtime_error with the loader's message when it cannot.
  explicit InprocModule(const std::string& path);
  InprocModule(const InprocModule&) = delete;
  InprocModule& operator=(const InprocModule&) = delete;
  // Closes the module when it says it may be unloaded; otherwise it stays loaded, as objects of it
  // may still be alive.
  ~InprocModule();

  // The export of that name, or null when the module lacks it.
  void* Export(const char* name) const;
  // DllGetClassObject; CLASS_E_CLASSNOTAVAILABLE when the module does not export it.
  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object) const;
  // DllCanUnloadNow; S_FALSE when the module does not export it.
  HRESULT CanUnloadNow() const;

 private:
  void* handle_;
};

// The path stored as a server's InprocServer32 value, without the quotes a blank in it brings.
std::string UnquoteServerPath(const std::string& value);

}  // namespace com
