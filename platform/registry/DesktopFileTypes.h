// The desktop's shared MIME database seen as registered file types below
// HKEY_LOCAL_MACHINE\Software\Classes: a key ".ext" whose default value names the MIME type, and a
// key for each MIME type whose default value is its description. The layer is shown from the
// start; keys really stored take precedence over it.
#pragma once

#include <memory>

#include "platform/registry/VirtualLayer.h"

namespace registry {

// The layer itself; its content is read from the MIME database on first use.
std::shared_ptr<const VirtualLayer> DesktopFileTypes();
// Tests that bring their own file types switch the layer off.
void ShowDesktopFileTypes(bool show);

}  // namespace registry
