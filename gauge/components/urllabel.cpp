/*
 * Draws a label as a link and opens its target on a click. Mouse and pointer events switch the
 * text between the resting and the active colour, and with Effect98 the underline too. A click
 * counts when the left button goes down on the label and comes up inside it; Click then passes
 * Target() to the shell.
 */
#include "gauge/components/urllabel.h"

#include <QMouseEvent>

#include "platform/shellexec/ShellExecute.h"

TURLLabel::TURLLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  // The desktop's own hand cursor stands in for a cursor resource of the program.
  setCursor(Qt::PointingHandCursor);
  SetTextColor(url_col_std_);
  SetUnderline(true);
}

void TURLLabel::SetTextColor(const QColor& color) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, color);
  setPalette(palette);
}

void TURLLabel::SetUnderline(bool underline) {
  QFont font = this->font();
  font.setUnderline(underline);
  setFont(font);
}

void TURLLabel::SetLabelType(TLabelType type) {
  if (type == label_type_) return;
  label_type_ = type;
  update();
}

void TURLLabel::SetURLColStd(const QColor& color) {
  if (color == url_col_std_) return;
  url_col_std_ = color;
  SetTextColor(color);
  update();
}

void TURLLabel::SetURLColPre(const QColor& color) {
  // Only stored: the next press, or the next hover with Effect98, applies it.
  if (color == url_col_pre_) return;
  url_col_pre_ = color;
  update();
}

void TURLLabel::SetEffect98(bool effect98) {
  if (effect98 == effect98_) return;
  effect98_ = effect98;
  // Turning the effect on removes the underline until the pointer enters; turning it off restores
  // it for good.
  SetUnderline(!effect98);
  update();
}

std::string TURLLabel::Target() const {
  // Indexed by TLabelType, so the order must match the enum: hmMAIL is 1 and picks "mailto:".
  static constexpr const char* kPrefixes[] = {"http:\\\\", "mailto:", "ftp:\\\\"};
  return kPrefixes[label_type_] + Caption();
}

void TURLLabel::Click() {
  ShellExecuteA(nullptr, nullptr, Target().c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TURLLabel::mousePressEvent(QMouseEvent* event) {
  QLabel::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  left_pressed_ = true;
  SetTextColor(url_col_pre_);
}

void TURLLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // Evaluated before left_pressed_ is cleared; a release dragged outside the label opens nothing.
  const bool click = event->button() == Qt::LeftButton && left_pressed_ &&
                     rect().contains(event->position().toPoint());
  if (event->button() == Qt::LeftButton) left_pressed_ = false;
  SetTextColor(url_col_std_);
  if (click) Click();
}

void TURLLabel::enterEvent(QEnterEvent* event) {
  QLabel::enterEvent(event);
  if (!effect98_) return;
  SetTextColor(url_col_pre_);
  SetUnderline(true);
}

void TURLLabel::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  if (!effect98_) return;
  SetTextColor(url_col_std_);
  SetUnderline(false);
}
