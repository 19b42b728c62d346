// Tselectskin, the skin selector: a name picked by a click or the keyboard shows that skin on the
// gauge itself; hiding the dialog after a pick makes it the custom skin.
#pragma once

#include <QListWidget>
#include <QPushButton>
#include <optional>
#include <string>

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

  // The folder name (its bytes, which need not be UTF-8) of the entry in row.
  std::string SkinOf(int row) const;

 protected:
  void CreateControls() override;

 private:
  void Commit();
  // The selection changed: by the user, unless the list is being built.
  void SelectionChanged();

  // The skin the user picked since the dialog was shown, and that is applied to the gauge: what
  // hiding commits. Neither the preselection nor the focus's mark is a pick.
  std::optional<std::string> picked_;
  bool building_ = false;
  // The selection changed under a mouse press: the click that ends it has applied it already.
  bool press_applied_ = false;
};

extern Tselectskin* selectskin;
