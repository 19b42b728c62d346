// The class library's image control showing an icon from the shell service.
#pragma once

#include <QLabel>

#include "platform/win/WinDef.h"

namespace vcl {

class TImage : public QLabel {
 public:
  // size: the edge of the icon in pixels; the control sizes itself to it.
  TImage(QWidget* parent, int size);
  ~TImage() override;
  // Takes over icon and shows it; the icon shown before is released.
  void SetIcon(HICON icon);
  HICON Icon() const { return icon_; }

 private:
  const int size_;
  HICON icon_ = nullptr;
};

}  // namespace vcl
