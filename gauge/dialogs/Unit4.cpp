#include "gauge/dialogs/Unit4.h"

#include "gauge/window/unit1.h"
#include "platform/system/HandleException.h"

Tselectskin* selectskin = nullptr;

Tselectskin::Tselectskin(QWidget* owner) : vcl::TCustomForm(owner) {
  setWindowTitle("Select skin");
  SetBorderStyle(vcl::TFormBorderStyle::bsSingle);
  SetBorderIcons(vcl::biSystemMenu);
  SetPosition(vcl::TPosition::poScreenCenter);
  SetShowInTaskbar(false);
  SetClientSize(193, 220);
  OnHide = [this](QObject* sender) { FormHide(sender); };
  vcl::RunHandler([this] { FormCreate(this); });
}

// The last form made at start: from here on the program has no taskbar button.
void Tselectskin::FormCreate(QObject*) { HideApplicationWindow(); }

void Tselectskin::FormHide(QObject*) { HideApplicationWindow(); }
