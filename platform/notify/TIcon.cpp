/*
 * Owns one icon handle, destroys it on replacement or destruction, and copies it by making a new
 * handle from its name.
 */
#include "platform/notify/TIcon.h"

#include "platform/shell/Icon.h"
#include "platform/shell/ShellApi.h"

namespace vcl {

TIcon::~TIcon() { SetHandle(nullptr); }

void TIcon::SetHandle(HICON handle) {
  // Setting the handle already held must not destroy it.
  if (handle == handle_) return;
  if (handle_) DestroyIcon(handle_);
  handle_ = handle;
}

HICON TIcon::ReleaseHandle() {
  HICON handle = handle_;
  handle_ = nullptr;
  return handle;
}

void TIcon::Assign(const TIcon* source) {
  if (source == this) return;
  SetHandle(source ? source->CopyHandle() : nullptr);
}

HICON TIcon::CopyHandle() const {
  return handle_ ? shell::CreateThemeIcon(shell::IconName(handle_)) : nullptr;
}

}  // namespace vcl
