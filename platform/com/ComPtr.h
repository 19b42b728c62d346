// An interface pointer that holds one reference and releases it when it goes.
#pragma once

#include <memory>

namespace com {

struct Releaser {
  template <class Interface>
  void operator()(Interface* object) const {
    if (object) object->Release();
  }
};

template <class Interface>
using ComPtr = std::unique_ptr<Interface, Releaser>;

}  // namespace com
