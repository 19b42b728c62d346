/*
 * Loads a server module, forwards calls to its exports and closes it if it agrees. The exports are
 * looked up by name on each call, and a missing one yields a fixed result code.
 */
#include "platform/com/InprocModule.h"

#include <dlfcn.h>

#include <stdexcept>

namespace com {

InprocModule::InprocModule(const std::string& path) {
  // dlopen searches the library path for a name without a slash, so "server.so" becomes
  // "./server.so".
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_LOCAL keeps the module's symbols its own, as a loaded library's are on the system the
  // servers were made for.
  handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    // Reading dlerror also clears it, so the message is fetched once and kept.
    const char* error = dlerror();
    throw std::runtime_error(error ? error : "cannot load " + path);
  }
}

InprocModule::~InprocModule() {
  if (CanUnloadNow() == S_OK) dlclose(handle_);
}

void* InprocModule::Export(const char* name) const { return dlsym(handle_, name); }

HRESULT InprocModule::GetClassObject(REFCLSID clsid, REFIID iid, void** object) const {
  const auto function = reinterpret_cast<DllGetClassObjectFunction>(Export("DllGetClassObject"));
  if (!function) {
    if (object) *object = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  return function(clsid, iid, object);
}

HRESULT InprocModule::CanUnloadNow() const {
  const auto function = reinterpret_cast<DllCanUnloadNowFunction>(Export("DllCanUnloadNow"));
  // A module that cannot answer counts as busy, so the destructor leaves it loaded.
  return function ? function() : S_FALSE;
}

std::string UnquoteServerPath(const std::string& value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace com
