// The four functions an in-process server exports, answered by the module's server object. Built
// into each server module as an object file, so that the linker always keeps them.
#include "platform/com/ComServ.h"

#define SERVER_EXPORT extern "C" __attribute__((visibility("default")))

SERVER_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  return vcl::ComGuard([&] { return vcl::ComServer().GetClassObject(clsid, iid, object); });
}

SERVER_EXPORT HRESULT DllCanUnloadNow() { return vcl::ComServer().CanUnloadNow(); }

SERVER_EXPORT HRESULT DllRegisterServer() { return vcl::ComServer().RegisterServer(); }

SERVER_EXPORT HRESULT DllUnregisterServer() { return vcl::ComServer().UnregisterServer(); }
