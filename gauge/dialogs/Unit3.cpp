/*
 * Shows the About box with its two links and, while being constructed, restores part of the
 * gauge's saved state. The constructor runs FormCreate, which reads the settings key and applies
 * the on-top, hint and display choices to MainForm. MainForm must therefore be set, with its menu
 * item and tray icon ready, before this form is created; otherwise the settings are not restored
 * here.
 */
#include "gauge/dialogs/Unit3.h"

#include <algorithm>

#include "gauge/dialogs/Unit2.h"
#include "gauge/window/GaugeRules.h"
#include "gauge/window/StandardSkin.h"
#include "gauge/window/unit1.h"
#include "platform/graphics/Picture.h"
#include "platform/system/HandleException.h"
#include "platform/vcl/Registry.h"

TApropos* Apropos = nullptr;

namespace {
constexpr const char* kWebAddress = "www.example.org";
constexpr const char* kMailAddress = "info@example.org";
}  // namespace

TApropos::TApropos(QWidget* owner) : vcl::TCustomForm(owner) {
  setWindowTitle("About Ramtide v1.98");
  SetBorderStyle(vcl::TFormBorderStyle::bsSingle);
  SetBorderIcons(vcl::biSystemMenu);
  SetPosition(vcl::TPosition::poScreenCenter);
  SetShowInTaskbar(false);
  SetClientSize(217, 73);
  vcl::TIcon icon;
  // The window icon is the first entry of the standard skin's icon list.
  TheStandardSkin().iconlist1.GetIcon(0, &icon);
  setWindowIcon(graphics::IconPicture(icon.Handle()));
  OnHide = [this](QObject* sender) { FormHide(sender); };
  vcl::RunHandler([this] { FormCreate(this); });
}

void TApropos::CreateControls() {
  GroupBox1 = new vcl::TGroupBox("Infos", this);
  GroupBox1->setGeometry(5, 3, 169, 65);
  Label1 = new vcl::TLabel("URL :", GroupBox1);
  Label1->setGeometry(8, 16, 28, 13);
  URLLabel1 = new TURLLabel(GroupBox1);
  URLLabel1->SetCaption(kWebAddress);
  URLLabel1->setGeometry(48, 16, 84, 13);
  Label2 = new vcl::TLabel("E-Mail :", GroupBox1);
  Label2->setGeometry(8, 40, 35, 13);
  URLLabel2 = new TURLLabel(GroupBox1);
  URLLabel2->SetCaption(kMailAddress);
  URLLabel2->SetLabelType(hmMAIL);
  URLLabel2->setGeometry(48, 40, 91, 13);
  // The casts give the four labels one common pointer type, which the braced list needs for the
  // loop.
  for (QLabel* label : {static_cast<QLabel*>(Label1), static_cast<QLabel*>(Label2),
                        static_cast<QLabel*>(URLLabel1), static_cast<QLabel*>(URLLabel2)})
    vcl::FitCaption(label);
  Button1 = new QPushButton("&Ok", this);
  Button1->setGeometry(180, 11, 31, 57);
  connect(Button1, &QPushButton::clicked, this,
          [this] { vcl::RunHandler([this] { Button1Click(Button1); }); });
}

void TApropos::FormCreate(QObject*) {
  TMainForm* gauge = MainForm;
  // Without a main form, or with PrevInst set, the registry is not even opened and the display is
  // left untouched.
  if (!gauge || gauge->PrevInst) return;
  vcl::TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  reg.OpenKey(gauge::kSettingsKey, true);
  // Goes through the menu item's own click handler, so a saved "Top" takes the same path as a
  // user's click.
  if (reg.ValueExists("Top") && reg.ReadBool("Top")) gauge->alwaysontop1click(gauge->alwaysontop1);
  gauge->Held.top = true;
  if (reg.ValueExists("Show")) gauge->HintMode = reg.ReadInteger("Show");
  if (reg.ValueExists("Showbar")) {
    const int mode = reg.ReadInteger("Showbar");
    // As in the Setup dialog, only mode 2 hides the bar.
    gauge->DisplayVisible = mode != 2;
    if (mode >= 1 && mode <= 3) {
      // The Setup dialog loads the same value each time it is shown; until it has been, it has no
      // buttons to check.
      if (ConfigForm && ConfigForm->ControlsCreated()) {
        vcl::TRadioButton* buttons[] = {ConfigForm->RadioButton1, ConfigForm->RadioButton2,
                                        ConfigForm->RadioButton3};
        // The range test above keeps the index within 0 to 2: mode 2 picks buttons[1], which is
        // RadioButton2.
        buttons[mode - 1]->setChecked(true);
      }
      // Only mode 1 removes the tray icon; a value outside 1 to 3 leaves it as it is.
      gauge->trayicon1->SetShowIcon(mode != 1);
    }
  }
  reg.CloseKey();
  // Runs after DisplayVisible has been loaded, and also when no "Showbar" value exists, so the
  // gauge's current setting is applied then.
  gauge->ApplyDisplay();
}

void TApropos::Button1Click(QObject*) {
  hide();
  HideApplicationWindow();
}

void TApropos::FormHide(QObject*) { HideApplicationWindow(); }
