#include "gauge/dialogs/Unit5.h"

#include "gauge/window/unit1.h"

TViewInfos* ViewInfos = nullptr;

TViewInfos::TViewInfos(QWidget* owner) : vcl::TCustomForm(owner) {
  setWindowTitle("View Infos");
  SetBorderStyle(vcl::TFormBorderStyle::bsSingle);
  SetBorderIcons(vcl::biSystemMenu);
  SetPosition(vcl::TPosition::poScreenCenter);
  SetShowInTaskbar(false);
  SetClientSize(217, 254);
  OnHide = [this](QObject* sender) { FormHide(sender); };
}

void TViewInfos::FormHide(QObject*) { HideApplicationWindow(); }
