// TConfigForm, the Setup dialog: the gauge's settings, loaded each time it is shown and stored and
// applied at once by OK.
#pragma once

#include <QPushButton>
#include <QSlider>

#include "platform/graphics/Image.h"
#include "platform/vcl_forms/ComCtrls.h"
#include "platform/vcl_forms/Forms.h"
#include "platform/vcl_forms/StdCtrls.h"

class TConfigForm : public vcl::TCustomForm {
 public:
  explicit TConfigForm(QWidget* owner = nullptr);

  vcl::TImage* Image2 = nullptr;  // the side strip with the program's name
  vcl::TImage* Image1 = nullptr;  // the chip: a double-click reports the processor clock

  vcl::TGroupBox* GroupBox1 = nullptr;
  vcl::TLabel* Label1 = nullptr;
  vcl::TEdit* Edit1 = nullptr;  // the timer period, ms
  vcl::TUpDown* UpDown1 = nullptr;
  vcl::TLabel* Label2 = nullptr;

  vcl::TGroupBox* GroupBox4 = nullptr;
  QSlider* TrackBar1 = nullptr;  // the timer thread's priority, 0 (idle) to 6 (time critical)
  vcl::TLabel* Label3 = nullptr;
  vcl::TLabel* Label4 = nullptr;
  vcl::TLabel* Label5 = nullptr;

  vcl::TGroupBox* GroupBox2 = nullptr;
  vcl::TCheckBox* CheckBox2 = nullptr;        // "Launch with windows": the Run key's entry
  vcl::TCheckBox* CheckBox3 = nullptr;        // free-memory view
  vcl::TRadioButton* RadioButton1 = nullptr;  // "Show bar": display mode 1
  vcl::TRadioButton* RadioButton2 = nullptr;  // "Show gauge": display mode 2
  vcl::TRadioButton* RadioButton3 = nullptr;  // "Show both": display mode 3

  vcl::TGroupBox* GroupBox3 = nullptr;
  vcl::TCheckBox* CheckBox4 = nullptr;  // hint on the bar
  vcl::TCheckBox* CheckBox1 = nullptr;  // hint on the tray icon
  vcl::TRadioButton* c1 = nullptr;      // hint mode 1: percentage
  vcl::TRadioButton* c2 = nullptr;      // hint mode 2: amount
  vcl::TRadioButton* c3 = nullptr;      // hint mode 3: both

  QPushButton* Button1 = nullptr;  // "&Ok"
  QPushButton* Button2 = nullptr;  // "&Cancel"

  void FormShow(QObject* Sender);
  void Button1Click(QObject* Sender);
  void Button2Click(QObject* Sender);
  void FormHide(QObject* Sender);
  void CheckBox1Click(QObject* Sender);
  void CheckBox3Click(QObject* Sender);
  void Image1DblClick(QObject* Sender);

 protected:
  void CreateControls() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int HintModeSelected() const;
  int DisplayModeSelected() const;
};

extern TConfigForm* ConfigForm;
