/*
 * Composes the registry database's file path.
 */
#include "platform/registry/DatabasePath.h"

#include "platform/xdg/Xdg.h"

namespace registry {

// Not cached here, so Acquire can notice a changed folder.
std::string DatabasePath() { return xdg::DataHome() + "/brindlework/registry.db"; }

}  // namespace registry
