// A form made as the gauge's dialogs are: a single border with the close box alone, a fixed size,
// centred each time it is shown, no taskbar button, modeless, hidden when closed, its state loaded
// each time it is shown. It counts its show and hide events.
#pragma once

#include "platform/vcl_forms/Forms.h"

class TTestDialog : public vcl::TCustomForm {
 public:
  TTestDialog() {
    SetBorderStyle(vcl::TFormBorderStyle::bsSingle);
    SetBorderIcons(vcl::biSystemMenu);
    SetClientSize(217, 73);
    SetPosition(vcl::TPosition::poScreenCenter);
    SetShowInTaskbar(false);
    OnShow = [this](QObject*) { ++loads; };
    OnHide = [this](QObject*) { ++hides; };
  }

  int loads = 0;
  int hides = 0;
};
