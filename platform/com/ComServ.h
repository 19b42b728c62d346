// The class library's in-process server framework: the COM object base with its reference count,
// the class factory, and the server object that answers the four exports (ServerExports.cpp)
// and writes the registration below HKEY_CLASSES_ROOT\CLSID. One server per module.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "platform/com/ErrorInfo.h"
#include "platform/com/ShlObj.h"
#include "platform/vcl/SysUtils.h"

namespace vcl {

// Runs body and answers E_FAIL for anything it raises: no exception may leave a COM method or an
// export. The exception's message stays behind as the thread's error object, for the caller to
// show; a call that raises nothing leaves none.
template <class Body>
HRESULT ComGuard(Body body) noexcept {
  SetErrorInfo(0, nullptr);
  try {
    return body();
  } catch (const std::exception& error) {
    try {
      com::SetErrorDescription(error.what());
    } catch (...) {
      // Without the message the caller still learns of the failure.
    }
    return E_FAIL;
  } catch (...) {
    return E_FAIL;
  }
}

class EOleRegistrationError : public Exception {
 public:
  using Exception::Exception;
};

// The identifier of each interface, for the object's interface table.
template <class Interface>
struct InterfaceId;
template <>
struct InterfaceId<IUnknown> {
  static constexpr const IID& value = IID_IUnknown;
};
template <>
struct InterfaceId<IClassFactory> {
  static constexpr const IID& value = IID_IClassFactory;
};
template <>
struct InterfaceId<IDataObject> {
  static constexpr const IID& value = IID_IDataObject;
};
template <>
struct InterfaceId<IShellExtInit> {
  static constexpr const IID& value = IID_IShellExtInit;
};
template <>
struct InterfaceId<IContextMenu> {
  static constexpr const IID& value = IID_IContextMenu;
};

// A COM object: a reference count that starts at 0 and deletes the object when the last
// reference goes, and while it lives it counts among the server's objects.
class TComObject {
 public:
  TComObject();
  TComObject(const TComObject&) = delete;
  TComObject& operator=(const TComObject&) = delete;
  virtual ~TComObject();

  HRESULT ObjQueryInterface(REFIID iid, void** object);
  ULONG ObjAddRef();
  ULONG ObjRelease();

 protected:
  // The interface pointer for iid, or null when the object lacks it.
  virtual IUnknown* GetInterface(REFIID iid) = 0;

 private:
  std::atomic<ULONG> references_{0};
};

// A COM object with the given interfaces, in table order; the first one is its IUnknown.
template <class First, class... Others>
class TComObjectWith : public TComObject, public First, public Others... {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    return ObjQueryInterface(iid, object);
  }
  ULONG AddRef() override { return ObjAddRef(); }
  ULONG Release() override { return ObjRelease(); }

 protected:
  IUnknown* GetInterface(REFIID iid) override {
    if (iid == IID_IUnknown || iid == InterfaceId<First>::value) return static_cast<First*>(this);
    IUnknown* found = nullptr;
    ((found = found ? found
                    : (iid == InterfaceId<Others>::value ? static_cast<Others*>(this) : nullptr)),
     ...);
    return found;
  }
};

enum class TClassInstancing { ciInternal, ciSingleInstance, ciMultiInstance };

class TComServer;

// Makes the objects of one class. A factory joins its server when made, and the server keeps one
// reference to it until the server goes; the other references are its users'.
class TComObjectFactory final : public IClassFactory {
 public:
  using Creator = std::function<TComObject*()>;
  TComObjectFactory(TComServer& server, Creator creator, const CLSID& class_id,
                    std::string class_name, std::string description, TClassInstancing instancing);

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
  HRESULT LockServer(BOOL lock) override;

  const CLSID& ClassID() const { return class_id_; }
  const std::string& Description() const { return description_; }
  // Whether someone besides the server holds the factory.
  bool Referenced() const { return references_ > 1; }
  // Writes or deletes the class's keys; raises EOleRegistrationError when a key cannot be written.
  void UpdateRegistry(bool register_class) const;

 private:
  ~TComObjectFactory() = default;
  friend class TComServer;

  TComServer& server_;
  Creator creator_;
  CLSID class_id_;
  std::string class_name_;
  std::string description_;
  TClassInstancing instancing_;
  std::atomic<ULONG> references_{1};
};

class TComServer {
 public:
  TComServer() = default;
  TComServer(const TComServer&) = delete;
  TComServer& operator=(const TComServer&) = delete;
  ~TComServer();

  // The four exports.
  HRESULT GetClassObject(const CLSID& class_id, REFIID iid, void** object);
  HRESULT CanUnloadNow() const;
  HRESULT RegisterServer();
  HRESULT UnregisterServer();

  // The full path of the module file that holds the server.
  std::string ServerFileName() const;
  // Live objects of the server, and locks taken through IClassFactory::LockServer.
  long ObjectCount() const { return objects_; }
  long LockCount() const { return locks_; }
  void CountObject(int delta) { objects_ += delta; }
  void CountLock(int delta) { locks_ += delta; }

 private:
  friend class TComObjectFactory;
  std::vector<TComObjectFactory*> factories_;
  std::atomic<long> objects_{0};
  std::atomic<long> locks_{0};
};

// The module's server object.
TComServer& ComServer();

}  // namespace vcl
