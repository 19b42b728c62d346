/*
 * Puts messages, exception texts and the damaged-settings notice into one modal box. All three go
 * through Show, which hands the text to a recorder instead when one is installed. UseErrorBox and
 * TellDamagedSettings only register callbacks that lead there later.
 */
#include "platform/vcl_forms/Dialogs.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/registry/WinReg.h"
#include "platform/system/HandleException.h"

namespace vcl {
namespace {

std::function<void(const std::string&)>& Recorder() {
  static std::function<void(const std::string&)> recorder;
  return recorder;
}

void Show(QMessageBox::Icon icon, const std::string& text) {
  if (Recorder()) {
    // The recorder gets the text as passed in, before line ends are converted.
    Recorder()(text);
    return;
  }
  QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  // The pair is replaced first; otherwise "\r\n" would turn into two line breaks.
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"))
      .replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QMessageBox box(icon, QApplication::applicationDisplayName(), shown, QMessageBox::Ok,
                  QApplication::activeWindow());
  // Keeps Qt from reading a text that contains tags as rich text.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace

void ShowMessage(const std::string& text) { Show(QMessageBox::NoIcon, text); }

void ShowException(const std::string& message) { Show(QMessageBox::Critical, message); }

void UseErrorBox() { SetExceptionHandler(ShowException); }

void TellDamagedSettings() {
  registry::OnDamagedDatabase([](const std::string& path) {
    registry::PrintDamagedDatabaseNotice(path);
    // Without a Qt application there is no event loop to queue the box on, so the printed notice
    // is all.
    if (QCoreApplication* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(
          app,
          [text = registry::DamagedDatabaseMessage(path)] { Show(QMessageBox::Warning, text); },
          Qt::QueuedConnection);
  });
}

// The former recorder is kept and put back by the destructor, so nested recorders must end in
// reverse order.
ScopedMessageRecorder::ScopedMessageRecorder(std::function<void(const std::string&)> record)
    : previous_(std::exchange(Recorder(), std::move(record))) {}

ScopedMessageRecorder::~ScopedMessageRecorder() { Recorder() = std::move(previous_); }

}  // namespace vcl
