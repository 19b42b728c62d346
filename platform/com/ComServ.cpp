/*
 * Implements the object, factory and server sides of an in-process COM server. A factory adds
 * itself to its server's list when constructed; GetClassObject searches that list by class
 * identifier, and the factory's CreateInstance then makes the object and hands out the requested
 * interface. Objects and locks are tallied in the server, and CanUnloadNow reads those tallies
 * together with the factories' reference counts. Registration walks the same list, and registry
 * failures travel as exceptions until ComGuard turns them into a result code.
 */
#include "platform/com/ComServ.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>

#include "platform/registry/WinReg.h"

namespace vcl {
namespace {

// The class library's text for a registration that could not be written.
constexpr const char* kRegistrationError = "Error creating system registry entry";

std::string ClassKey(const CLSID& class_id) { return "CLSID\\" + GuidToString(class_id); }

void WriteDefault(const std::string& key, const std::string& data) {
  HKEY handle = nullptr;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle,
                      nullptr) != ERROR_SUCCESS) {
    throw EOleRegistrationError(kRegistrationError);
  }
  // The size passed includes the terminating zero, so "abc" is stored as 4 bytes.
  const LONG result = RegSetValueExA(handle, nullptr, 0, REG_SZ,
                                     reinterpret_cast<const BYTE*>(data.c_str()),
                                     static_cast<DWORD>(data.size() + 1));
  // The key is closed before the result is tested, so the throw below cannot leak the handle.
  RegCloseKey(handle);
  if (result != ERROR_SUCCESS) throw EOleRegistrationError(kRegistrationError);
}

void DeleteKeyIfPresent(const std::string& key) {
  const LONG result = RegDeleteKeyA(HKEY_CLASSES_ROOT, key.c_str());
  // A key that is already gone counts as deleted, so unregistering twice succeeds.
  if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) {
    throw EOleRegistrationError(kRegistrationError);
  }
}

}  // namespace

TComObject::TComObject() { ComServer().CountObject(1); }

TComObject::~TComObject() { ComServer().CountObject(-1); }

HRESULT TComObject::ObjQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  IUnknown* found = GetInterface(iid);
  *object = found;
  if (!found) return E_NOINTERFACE;
  found->AddRef();
  return S_OK;
}

ULONG TComObject::ObjAddRef() { return ++references_; }

ULONG TComObject::ObjRelease() {
  // The new count is kept in a local because the member no longer exists once the object has
  // deleted itself.
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

TComObjectFactory::TComObjectFactory(TComServer& server, Creator creator, const CLSID& class_id,
                                     std::string class_name, std::string description,
                                     TClassInstancing instancing)
    : server_(server),
      creator_(std::move(creator)),
      class_id_(class_id),
      class_name_(std::move(class_name)),
      description_(std::move(description)),
      instancing_(instancing) {
  // The count starts at 1, and that reference belongs to this list; the server's destructor gives
  // it back.
  server_.factories_.push_back(this);
}

HRESULT TComObjectFactory::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IClassFactory) {
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG TComObjectFactory::AddRef() { return ++references_; }

ULONG TComObjectFactory::Release() {
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT TComObjectFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return ComGuard([&] {
    TComObject* created = creator_();
    // Holding a reference while asking makes a refused interface delete the object.
    created->ObjAddRef();
    // When the interface is found the count runs 1, 2, 1 and the caller owns what remains; when it
    // is refused it runs 1, 0.
    const HRESULT result = created->ObjQueryInterface(iid, object);
    created->ObjRelease();
    return result;
  });
}

HRESULT TComObjectFactory::LockServer(BOOL lock) {
  server_.CountLock(lock ? 1 : -1);
  return S_OK;
}

void TComObjectFactory::UpdateRegistry(bool register_class) const {
  const std::string key = ClassKey(class_id_);
  if (register_class) {
    WriteDefault(key, description_);
    std::string path = server_.ServerFileName();
    // A path with a blank is stored in quotes, which UnquoteServerPath removes again before
    // loading.
    if (path.find(' ') != std::string::npos) path = "\"" + path + "\"";
    WriteDefault(key + "\\InprocServer32", path);
  } else {
    // The subkey goes first, because the Windows registry call does not delete a key that still
    // has subkeys.
    DeleteKeyIfPresent(key + "\\InprocServer32");
    DeleteKeyIfPresent(key);
  }
}

TComServer::~TComServer() {
  for (TComObjectFactory* factory : factories_) factory->Release();
}

HRESULT TComServer::GetClassObject(const CLSID& class_id, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  for (TComObjectFactory* factory : factories_) {
    if (factory->ClassID() == class_id) return factory->QueryInterface(iid, object);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT TComServer::CanUnloadNow() const {
  // S_FALSE means the module must stay loaded: a live object still needs its code, and a lock asks
  // for it to remain.
  if (objects_ > 0 || locks_ > 0) return S_FALSE;
  for (const TComObjectFactory* factory : factories_) {
    // A factory handed to a client is not in the object tally, so its own count is checked; 1
    // means only the server holds it.
    if (factory->Referenced()) return S_FALSE;
  }
  return S_OK;
}

HRESULT TComServer::RegisterServer() {
  return ComGuard([&] {
    // The first failure ends the loop, and classes already written stay registered.
    for (const TComObjectFactory* factory : factories_) factory->UpdateRegistry(true);
    return S_OK;
  });
}

HRESULT TComServer::UnregisterServer() {
  return ComGuard([&] {
    for (const TComObjectFactory* factory : factories_) factory->UpdateRegistry(false);
    return S_OK;
  });
}

std::string TComServer::ServerFileName() const {
  // The module that holds this code: the shared library when the server is one, else the program.
  Dl_info info{};
  // The address of a function in this module lets dladdr name the file it was loaded from.
  if (!dladdr(reinterpret_cast<void*>(&ComServer), &info) || !info.dli_fname) return {};
  char resolved[PATH_MAX];
  return realpath(info.dli_fname, resolved) ? std::string(resolved) : std::string(info.dli_fname);
}

TComServer& ComServer() {
  // Built on the first call, so a factory constructed during static initialisation elsewhere still
  // finds a ready server.
  static TComServer server;
  return server;
}

}  // namespace vcl
