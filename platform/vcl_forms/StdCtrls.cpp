#include "platform/vcl_forms/StdCtrls.h"

#include <algorithm>

#include <QInputMethodEvent>
#include <QPainter>
#include <QStyle>
#include <qdrawutil.h>
#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/system/HandleException.h"

namespace vcl {

TCheckBox::TCheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent) {
  // toggled, not clicked: the form relies on the handler running when code sets the state.
  connect(this, &QCheckBox::toggled, this, [this] {
    if (OnClick) RunHandler([this] { OnClick(this); });
  });
}

TRadioButton::TRadioButton(const QString& caption, QWidget* parent)
    : QRadioButton(caption, parent) {
  connect(this, &QRadioButton::toggled, this, [this](bool checked) {
    if (checked && OnClick) RunHandler([this] { OnClick(this); });
  });
}

void TRadioButton::SetChecked(bool checked) {
  if (checked || !isChecked() || !autoExclusive()) {
    setChecked(checked);
    return;
  }
  setAutoExclusive(false);
  setChecked(false);
  setAutoExclusive(true);
  if (OnClick) RunHandler([this] { OnClick(this); });
}

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::textChanged, this, [this] {
    if (OnChange) RunHandler([this] { OnChange(this); });
  });
}

std::string TEdit::Text() const { return text().toStdString(); }

void TEdit::SetText(const std::string& text) {
  setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

QString TEdit::FilterTyped(const QString& typed) {
  if (!OnKeyPress) return typed;
  QString kept;
  for (const char32_t c : typed.toUcs4()) {
    char32_t key = c;
    bool passed = false;  // a handler that fails lets nothing through
    RunHandler([&] {
      OnKeyPress(this, key);
      passed = key != 0;
    });
    if (passed) kept += QString::fromUcs4(&key, 1);
  }
  return kept;
}

void TEdit::keyPressEvent(QKeyEvent* event) {
  const QString typed = event->text();
  const bool printable = !typed.isEmpty() && typed.at(0).isPrint() &&
                         !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
  if (!printable || !OnKeyPress) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  const QString kept = FilterTyped(typed);
  if (kept == typed) {
    QLineEdit::keyPressEvent(event);
  } else {
    // insert() counts as the user's edit, so Modified is set as for a typed key.
    if (!kept.isEmpty()) insert(kept);
    event->accept();
  }
}

void TEdit::inputMethodEvent(QInputMethodEvent* event) {
  const QString committed = event->commitString();
  if (committed.isEmpty() || !OnKeyPress) {
    QLineEdit::inputMethodEvent(event);
    return;
  }
  const QString kept = FilterTyped(committed);
  if (kept == committed) {
    QLineEdit::inputMethodEvent(event);
    return;
  }
  QInputMethodEvent filtered(event->preeditString(), event->attributes());
  filtered.setCommitString(kept, event->replacementStart(), event->replacementLength());
  QLineEdit::inputMethodEvent(&filtered);
}

namespace {

// The title's distance from the box's left edge, and the gap left open in the line on each side of
// the text.
constexpr int kTitleLeft = 8;
constexpr int kTitleGap = 2;

}  // namespace

TGroupBox::TGroupBox(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {}

QRect TGroupBox::TitleRect() const {
  if (title().isEmpty()) return {};
  const QFontMetrics metrics = fontMetrics();
  const QRect text = metrics.boundingRect(QRect(), Qt::TextShowMnemonic, title());
  return QRect(kTitleLeft - kTitleGap, 0, text.width() + 2 * kTitleGap, metrics.height());
}

void TGroupBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect place = TitleRect();
  QRect frame = rect();
  if (!place.isEmpty()) frame.setTop(place.center().y());
  // An etched line, as the class library's group box has; a style's own group-box frame keeps
  // room above it for a title of its own.
  qDrawShadeRect(&painter, frame, palette(), true, 1, 0);
  if (place.isEmpty()) return;
  // The line is broken where the title stands.
  painter.fillRect(place, palette().brush(backgroundRole()));
  style()->drawItemText(&painter, place.adjusted(kTitleGap, 0, -kTitleGap, 0),
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, palette(),
                        isEnabled(), title(), foregroundRole());
}

TLabel::TLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent) {}

void TLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
    RunHandler([this] { OnClick(this); });
}

void FitCaption(QWidget* control) {
  const QWidget* parent = control->parentWidget();
  int width = std::max(control->width(), control->sizeHint().width());
  if (parent) width = std::min(width, std::max(control->width(), parent->width() - control->x()));
  control->resize(width, control->height());
}

}  // namespace vcl
