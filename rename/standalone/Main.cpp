// The drop program: the drop window as the main window; closing it ends the program.
#include <QApplication>

#include "platform/shell_qt/QtFileOperationUi.h"
#include "platform/vcl_forms/Application.h"
#include "platform/vcl_forms/Dialogs.h"
#include "rename/standalone/StandAlone.h"

int main(int argc, char** argv) {
  // The window stays on top and opens at its stored place.
  vcl::PreferX11Platform();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Quillon");
  // The menu entry the desktop shows for this window (share/applications).
  QGuiApplication::setDesktopFileName("brindlework-quillon");
  vcl::UseErrorBox();
  vcl::TellDamagedSettings();
  shell::InstallQtUi();
  TStandAloneForm form;
  StandAloneForm = &form;
  form.show();
  return app.exec();
}
