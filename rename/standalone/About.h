// TAboutForm, the about window of the drop program: name, version, maker, and links that open
// the mail program and the web browser. Each instance is shown modally and destroys itself when
// it closes.
#pragma once

#include <QPixmap>

#include "platform/vcl_forms/Forms.h"
#include "platform/vcl_forms/StdCtrls.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TAboutForm : public vcl::TCustomForm {
 public:
  explicit TAboutForm(QWidget* owner = nullptr);

  QLabel* Image1;
  vcl::TLabel* LabelQuillon;
  vcl::TLabel* Label13;
  vcl::TLabel* Label6;
  vcl::TLabel* Label12;
  QLabel* Image2;
  vcl::TLabel* Label7;
  vcl::TLabel* LabelQuillonEmail;
  vcl::TLabel* Label8;
  vcl::TLabel* Label9;
  vcl::TLabel* Label10;
  vcl::TLabel* Label11;
  QPlainTextEdit* Memo1;
  QPushButton* ButtonOK;

  void FormClose(QObject* Sender, vcl::TCloseAction& Action);
  void ButtonOKClick(QObject* Sender);
  void LabelInternetClick(QObject* Sender);
};

// The drop program's picture: a sheet falling onto a stack of four boxes. The about window
// shows it large, the drop window uses it as its icon.
QPixmap DropProgramPicture(int width, int height);
