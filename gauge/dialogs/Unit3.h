// TApropos, the about box. Its creation also applies the stored always-on-top setting and display
// mode to the gauge window, the last step of the program's start.
#pragma once

#include "platform/vcl_forms/Forms.h"

class TApropos : public vcl::TCustomForm {
 public:
  explicit TApropos(QWidget* owner = nullptr);

  // The display step of start-up.
  void FormCreate(QObject* Sender);
  void FormHide(QObject* Sender);
};

extern TApropos* Apropos;
