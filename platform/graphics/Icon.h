// Icon handles. A handle names an icon of the desktop's icon theme, or a picture file or Qt
// resource by its path ("/..." or ":/..."), or holds pixels of its own (an icon taken from an image
// list). This part links Qt Core only, so that the file operation's file information can hand out
// icons without the GUI; Picture.h turns a handle into a picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/WinDef.h"

namespace graphics {

// Rows from the top, each pixel 0xAARRGGBB, not premultiplied.
struct IconPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> argb;
};

// A new handle for the theme icon (or picture file) of that name; the caller releases it with
// DestroyIcon.
HICON CreateThemeIcon(std::string name);
// A new handle holding pixels; null when their count does not match the size.
HICON CreatePixelIcon(IconPixels pixels);
// The theme icon name or path of a handle; "" for a null handle or one with pixels of its own.
const std::string& IconName(HICON icon);
// The pixels of a handle that holds its own; null for a named icon or a null handle.
const IconPixels* OwnPixels(HICON icon);
// Whether the installed icon themes hold an icon of that name.
bool ThemeHasIcon(const std::string& name);

}  // namespace graphics

// A new handle to the same picture, null for a null handle.
HICON CopyIcon(HICON icon);
BOOL DestroyIcon(HICON icon);
