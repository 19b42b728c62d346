// TConfigForm, the Setup dialog: the gauge's settings, loaded each time it is shown and stored and
// applied at once by OK.
#pragma once

#include <QGroupBox>
#include <QPushButton>
#include <QSlider>

#include "platform/graphics/Image.h"
#include "platform/vcl_forms/ComCtrls.h"
#include "platform/vcl_forms/Forms.h"
#include "platform/vcl_forms/StdCtrls.h"

class TConfigForm : public vcl::TCustomForm {
 public:
  explicit TConfigForm(QWidget* owner = nullptr);

  vcl::TImage* Image2;  // the side strip with the program's name
  vcl::TImage* Image1;  // the chip: a double-click reports the processor clock

  QGroupBox* GroupBox1;
  vcl::TLabel* Label1;
  vcl::TEdit* Edit1;  // the timer period, ms
  vcl::TUpDown* UpDown1;
  vcl::TLabel* Label2;

  QGroupBox* GroupBox4;
  QSlider* TrackBar1;  // the timer thread's priority, 0 (idle) to 6 (time critical)
  vcl::TLabel* Label3;
  vcl::TLabel* Label4;
  vcl::TLabel* Label5;

  QGroupBox* GroupBox2;
  vcl::TCheckBox* CheckBox2;        // "Launch with windows": the Run key's entry
  vcl::TCheckBox* CheckBox3;        // free-memory view
  vcl::TRadioButton* RadioButton1;  // "Show bar": display mode 1
  vcl::TRadioButton* RadioButton2;  // "Show gauge": display mode 2
  vcl::TRadioButton* RadioButton3;  // "Show both": display mode 3

  QGroupBox* GroupBox3;
  vcl::TCheckBox* CheckBox4;  // hint on the bar
  vcl::TCheckBox* CheckBox1;  // hint on the tray icon
  vcl::TRadioButton* c1;      // hint mode 1: percentage
  vcl::TRadioButton* c2;      // hint mode 2: amount
  vcl::TRadioButton* c3;      // hint mode 3: both

  QPushButton* Button1;  // "&Ok"
  QPushButton* Button2;  // "&Cancel"

  void FormShow(QObject* Sender);
  void Button1Click(QObject* Sender);
  void Button2Click(QObject* Sender);
  void FormHide(QObject* Sender);
  void CheckBox1Click(QObject* Sender);
  void CheckBox3Click(QObject* Sender);
  void Image1DblClick(QObject* Sender);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int HintModeSelected() const;
  int DisplayModeSelected() const;
};

extern TConfigForm* ConfigForm;
