// The picture of an icon handle of the shell service, for the forms and the notification area.
#pragma once

#include <QIcon>

#include "platform/win/WinDef.h"

namespace shell {

// A theme icon by its name, from the desktop's icon theme (or the freedesktop fallback theme when
// the session names none), or a picture file or Qt resource by its path ("/..." or ":/...").
// Empty for a null handle.
QIcon IconPicture(HICON icon);

}  // namespace shell
