// TConfigForm, the Setup dialog. For now it holds the display-mode buttons that start-up selects.
#pragma once

#include <QGroupBox>

#include "platform/vcl_forms/Forms.h"
#include "platform/vcl_forms/StdCtrls.h"

class TConfigForm : public vcl::TCustomForm {
 public:
  explicit TConfigForm(QWidget* owner = nullptr);

  QGroupBox* GroupBox2;
  vcl::TRadioButton* RadioButton1;  // "Show bar": display mode 1
  vcl::TRadioButton* RadioButton2;  // "Show gauge": display mode 2
  vcl::TRadioButton* RadioButton3;  // "Show both": display mode 3

  void FormHide(QObject* Sender);
};

extern TConfigForm* ConfigForm;
