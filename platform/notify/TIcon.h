// The class library's icon picture, holding an icon handle of the shell service (a theme icon, or
// a picture file or Qt resource by its path).
#pragma once

#include "platform/win/WinDef.h"

namespace vcl {

class TIcon {
 public:
  TIcon() = default;
  ~TIcon();
  TIcon(const TIcon&) = delete;
  TIcon& operator=(const TIcon&) = delete;

  bool Empty() const { return handle_ == nullptr; }
  HICON Handle() const { return handle_; }
  // Takes ownership of handle and releases the one held before.
  void SetHandle(HICON handle);
  // Gives up ownership of the handle; the icon is then empty.
  HICON ReleaseHandle();
  // Copies source's picture (a null or empty source empties this icon).
  void Assign(const TIcon* source);
  // A new handle to the same picture, which the caller releases with DestroyIcon; null when empty.
  HICON CopyHandle() const;

 private:
  HICON handle_ = nullptr;
};

}  // namespace vcl
