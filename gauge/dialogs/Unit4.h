// Tselectskin, the skin selector: a click on a skin folder's name shows it on the gauge itself;
// hiding the dialog with a name selected makes it the custom skin.
#pragma once

#include <QListWidget>
#include <QPushButton>

#include "platform/vcl_forms/Forms.h"

class Tselectskin : public vcl::TCustomForm {
 public:
  explicit Tselectskin(QWidget* owner = nullptr);

  QListWidget* ListBox1 = nullptr;
  QPushButton* Button1 = nullptr;  // "&Close"

  void FormCreate(QObject* Sender);
  void FormShow(QObject* Sender);
  void ListBox1Click(QObject* Sender);
  void Button1Click(QObject* Sender);
  void FormHide(QObject* Sender);

 protected:
  void CreateControls() override;

 private:
  void Commit();
};

extern Tselectskin* selectskin;
