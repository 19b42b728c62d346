// Standard controls with the class library's behaviours where they differ from Qt's:
// - a check box's click handler runs on every change of its state, also one made in code, and a
//   radio button's whenever it becomes checked;
// - an edit box's text changes raise OnChange whoever makes them, its Modified flag is set by the
//   user's edits and cleared when code sets the text, and OnKeyPress sees each typed character and
//   may discard it (pasted text is not typed);
// - a label can be clicked;
// - a group box draws its title on the frame's top line, which runs through the title's middle,
//   so that controls placed in design pixels just under that line keep clear of the title.
// Enter in an edit box presses the dialog's default button, as QDialog already does.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <functional>
#include <string>

#include "platform/system/NotifyEvent.h"

namespace vcl {

// Key is the typed character; setting it to 0 discards it.
using TKeyPressEvent = std::function<void(QObject* sender, char32_t& Key)>;

class TCheckBox : public QCheckBox {
 public:
  TCheckBox(const QString& caption, QWidget* parent);
  bool Checked() const { return isChecked(); }
  void SetChecked(bool checked) { setChecked(checked); }
  TNotifyEvent OnClick;
};

class TRadioButton : public QRadioButton {
 public:
  TRadioButton(const QString& caption, QWidget* parent);
  bool Checked() const { return isChecked(); }
  // Unchecking leaves no button of the group checked, as the class library's does (Qt would keep
  // an exclusive button checked), and is a change made in code: it runs OnClick.
  void SetChecked(bool checked);
  TNotifyEvent OnClick;
};

class TEdit : public QLineEdit {
 public:
  explicit TEdit(QWidget* parent);
  std::string Text() const;
  // Clears Modified, as a text set in code does.
  void SetText(const std::string& text);
  bool Modified() const { return isModified(); }
  TNotifyEvent OnChange;
  TKeyPressEvent OnKeyPress;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  // The typed text without the characters that OnKeyPress discards.
  QString FilterTyped(const QString& typed);
};

// The forms are laid out for the widths of Windows fonts, and a stand-in font may draw a caption
// wider: the control grows to its caption, never past its parent's right edge, so that no caption
// is cut where the design had room for it.
void FitCaption(QWidget* control);

class TGroupBox : public QGroupBox {
 public:
  TGroupBox(const QString& caption, QWidget* parent);
  // Where the title is drawn, in the box's pixels; empty without a title.
  QRect TitleRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class TLabel : public QLabel {
 public:
  TLabel(const QString& caption, QWidget* parent);
  std::string Caption() const { return text().toStdString(); }
  void SetHint(const std::string& hint) { setToolTip(QString::fromStdString(hint)); }
  TNotifyEvent OnClick;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace vcl
