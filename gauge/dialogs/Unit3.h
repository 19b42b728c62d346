// TApropos, the about box. Its creation also applies the stored always-on-top setting and display
// mode to the gauge window, the last step of the program's start.
#pragma once

#include <QPushButton>

#include "gauge/components/urllabel.h"
#include "platform/vcl_forms/Forms.h"
#include "platform/vcl_forms/StdCtrls.h"

class TApropos : public vcl::TCustomForm {
 public:
  explicit TApropos(QWidget* owner = nullptr);

  vcl::TGroupBox* GroupBox1 = nullptr;
  vcl::TLabel* Label1 = nullptr;
  TURLLabel* URLLabel1 = nullptr;  // the web address
  vcl::TLabel* Label2 = nullptr;
  TURLLabel* URLLabel2 = nullptr;  // the e-mail address
  QPushButton* Button1 = nullptr;  // "&Ok"

  // The display step of start-up.
  void FormCreate(QObject* Sender);
  void Button1Click(QObject* Sender);
  void FormHide(QObject* Sender);

 protected:
  void CreateControls() override;
};

extern TApropos* Apropos;
