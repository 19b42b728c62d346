#include "gauge/dialogs/Unit2.h"

#include "gauge/window/unit1.h"

TConfigForm* ConfigForm = nullptr;

TConfigForm::TConfigForm(QWidget* owner) : vcl::TCustomForm(owner) {
  setWindowTitle("Setup");
  SetBorderStyle(vcl::TFormBorderStyle::bsSingle);
  SetBorderIcons(vcl::biSystemMenu);
  SetPosition(vcl::TPosition::poScreenCenter);
  SetShowInTaskbar(false);
  SetClientSize(238, 334);

  GroupBox2 = new QGroupBox("Ramtide ...", this);
  GroupBox2->setGeometry(26, 111, 153, 106);
  RadioButton1 = new vcl::TRadioButton("Show bar", GroupBox2);
  RadioButton1->setGeometry(27, 54, 65, 17);
  RadioButton2 = new vcl::TRadioButton("Show gauge", GroupBox2);
  RadioButton2->setGeometry(27, 70, 79, 17);
  RadioButton3 = new vcl::TRadioButton("Show both", GroupBox2);
  RadioButton3->setGeometry(27, 86, 71, 17);
  RadioButton3->setChecked(true);

  OnHide = [this](QObject* sender) { FormHide(sender); };
}

void TConfigForm::FormHide(QObject*) { HideApplicationWindow(); }
