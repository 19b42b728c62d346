// Icon handles of the shell service. An icon is named from the desktop's icon theme; the forms turn
// the name into a picture (the core library never links the GUI).
#pragma once

#include <string>

#include "platform/win/WinDef.h"

namespace shell {

// A new handle for the theme icon of that name; the caller releases it with DestroyIcon.
HICON CreateThemeIcon(std::string name);
// The theme icon name of a handle, "" for a null handle.
const std::string& IconName(HICON icon);
// Whether the installed icon themes hold an icon of that name.
bool ThemeHasIcon(const std::string& name);

}  // namespace shell
