/*
 * Displays an icon handle as a pixmap in a fixed square label that owns the handle until
 * replacement or destruction.
 */
#include "platform/vcl_forms/ExtCtrls.h"

#include "platform/shell/ShellApi.h"
#include "platform/vcl_forms/Graphics.h"

namespace vcl {

TImage::TImage(QWidget* parent, int size) : QLabel(parent), size_(size) {
  setFixedSize(size, size);
}

TImage::~TImage() {
  if (icon_) DestroyIcon(icon_);
}

void TImage::SetIcon(HICON icon) {
  if (icon_) DestroyIcon(icon_);
  icon_ = icon;
  setPixmap(IconPixmap(icon, size_));
}

}  // namespace vcl
