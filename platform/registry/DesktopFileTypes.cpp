#include "platform/registry/DesktopFileTypes.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

#include "platform/layout/Layout.h"

namespace registry {
namespace {

// Stands for the layer of the file-type module (MimeFileTypesModule.cpp) and loads the module at
// its first question: the MIME database needs Qt, which most reads of the registry never do.
class ModuleLayer : public VirtualLayer {
 public:
  bool KeyExists(const std::vector<std::string>& path) const override {
    const VirtualLayer* layer = Loaded();
    return layer && layer->KeyExists(path);
  }
  std::vector<std::string> SubKeyNames(const std::vector<std::string>& path) const override {
    const VirtualLayer* layer = Loaded();
    return layer ? layer->SubKeyNames(path) : std::vector<std::string>{};
  }
  std::vector<Value> Values(const std::vector<std::string>& path) const override {
    const VirtualLayer* layer = Loaded();
    return layer ? layer->Values(path) : std::vector<Value>{};
  }

 private:
  // Loaded once and never unloaded; a module that is missing leaves the file types out, said once
  // on stderr, and every stored key as it is.
  const VirtualLayer* Loaded() const {
    std::call_once(once_, [this] {
      void* module =
          dlopen(layout::ModulePath("desktop_file_types.so").c_str(), RTLD_NOW | RTLD_LOCAL);
      using Make = const VirtualLayer* (*)();
      const auto make =
          module ? reinterpret_cast<Make>(dlsym(module, "SuiteDesktopFileTypesLayer")) : nullptr;
      if (make) {
        layer_ = make();
      } else {
        std::fprintf(stderr, "The desktop's file types are not shown: %s\n", dlerror());
      }
    });
    return layer_;
  }

  mutable std::once_flag once_;
  mutable const VirtualLayer* layer_ = nullptr;
};

}  // namespace

std::shared_ptr<const VirtualLayer> DesktopFileTypes() {
  static const auto layer = std::make_shared<const ModuleLayer>();
  return layer;
}

void ShowDesktopFileTypes(bool show) {
  UnmountLayer(DesktopFileTypes().get());
  if (show) MountLayer(HKEY_LOCAL_MACHINE, "Software\\Classes", DesktopFileTypes());
}

}  // namespace registry
