// An object of one interface with a reference count of its own, for objects that no server counts
// (a host's data object, an error object): it answers for IUnknown and that interface, starts with
// the one reference its maker holds, and ends with the last Release.
#pragma once

#include <atomic>

#include "platform/com/Unknwn.h"

namespace com {

template <class Interface, const IID& kInterfaceId>
class RefCounted : public Interface {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid != IID_IUnknown && iid != kInterfaceId) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<Interface*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  RefCounted() = default;
  virtual ~RefCounted() = default;

 private:
  std::atomic<ULONG> references_{1};
};

}  // namespace com
