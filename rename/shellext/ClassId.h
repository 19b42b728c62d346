// The class identifier under which the context-menu handler's server registers it; the install
// step names it in the file manager host's handler key.
#pragma once

#include "platform/com/Unknwn.h"

inline constexpr CLSID CLSID_QuillonContextMenu = {
    0xC0E72C3E, 0xBBB8, 0x4086, {0xA5, 0x60, 0xEA, 0x90, 0xA7, 0x90, 0x1E, 0x95}};
