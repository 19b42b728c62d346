// Where the registry's database lives. Apart from WinReg.h, so that the store under the registry
// calls can find its file without reaching back up to them.
#pragma once

#include <string>

namespace registry {

// This user's registry: $XDG_DATA_HOME/brindlework/registry.db.
std::string DatabasePath();

}  // namespace registry
