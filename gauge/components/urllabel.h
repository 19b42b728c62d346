// A label that works as a link: a click opens its caption, behind the prefix of its type, in the
// user's browser, ftp program or mail program.
#pragma once

#include <QColor>
#include <QLabel>
#include <string>

enum TLabelType { hmHTTP, hmMAIL, hmFTP };

class TURLLabel : public QLabel {
 public:
  explicit TURLLabel(QWidget* parent);

  // Plain text, shown and opened as it is.
  std::string Caption() const { return text().toStdString(); }
  void SetCaption(const std::string& caption) { setText(QString::fromStdString(caption)); }
  void SetHint(const std::string& hint) { setToolTip(QString::fromStdString(hint)); }

  TLabelType LabelType() const { return label_type_; }
  void SetLabelType(TLabelType type);
  // The text colour at rest.
  const QColor& URLColStd() const { return url_col_std_; }
  void SetURLColStd(const QColor& color);
  // The text colour while the left button is down, and with Effect98 while the pointer is over.
  const QColor& URLColPre() const { return url_col_pre_; }
  void SetURLColPre(const QColor& color);
  // False: always underlined; true: underlined only while the pointer is over the label.
  bool Effect98() const { return effect98_; }
  void SetEffect98(bool effect98);

  // What a click opens: "http:\\", "mailto:" or "ftp:\\", then the caption. Whole, however long.
  std::string Target() const;

 protected:
  virtual void Click();
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void SetTextColor(const QColor& color);
  void SetUnderline(bool underline);

  TLabelType label_type_ = hmHTTP;
  QColor url_col_std_{0, 0, 255};  // clBlue
  QColor url_col_pre_{255, 0, 0};  // clRed
  bool effect98_ = false;
  bool left_pressed_ = false;
};
