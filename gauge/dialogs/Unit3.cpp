#include "gauge/dialogs/Unit3.h"

#include "gauge/dialogs/Unit2.h"
#include "gauge/window/GaugeRules.h"
#include "gauge/window/unit1.h"
#include "platform/system/HandleException.h"
#include "platform/vcl/Registry.h"

TApropos* Apropos = nullptr;

TApropos::TApropos(QWidget* owner) : vcl::TCustomForm(owner) {
  setWindowTitle("About Ramtide v1.98");
  SetBorderStyle(vcl::TFormBorderStyle::bsSingle);
  SetBorderIcons(vcl::biSystemMenu);
  SetPosition(vcl::TPosition::poScreenCenter);
  SetShowInTaskbar(false);
  SetClientSize(217, 73);
  OnHide = [this](QObject* sender) { FormHide(sender); };
  vcl::RunHandler([this] { FormCreate(this); });
}

void TApropos::FormCreate(QObject*) {
  TMainForm* gauge = MainForm;
  if (!gauge || gauge->PrevInst) return;
  vcl::TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  reg.OpenKey(gauge::kSettingsKey, true);
  if (reg.ValueExists("Top") && reg.ReadBool("Top")) gauge->alwaysontop1click(gauge->alwaysontop1);
  if (reg.ValueExists("Show")) gauge->HintMode = reg.ReadInteger("Show");
  if (reg.ValueExists("Showbar")) {
    const int mode = reg.ReadInteger("Showbar");
    gauge->DisplayVisible = mode != 2;
    if (mode >= 1 && mode <= 3) {
      vcl::TRadioButton* buttons[] = {ConfigForm->RadioButton1, ConfigForm->RadioButton2,
                                      ConfigForm->RadioButton3};
      buttons[mode - 1]->setChecked(true);
      gauge->trayicon1->SetShowIcon(mode != 1);
    }
  }
  reg.CloseKey();
  gauge->ApplyDisplay();
}

void TApropos::FormHide(QObject*) { HideApplicationWindow(); }
