// Ramtide: the memory gauge. Reads no arguments.
#include <QGuiApplication>

#include "gauge/window/unit1.h"
#include "platform/vcl_forms/Application.h"
#include "platform/vcl_forms/Dialogs.h"

int main() {
  // The windows are small: Qt's shared-memory pictures would make each repaint of the bar wait on
  // a round trip to the X server, where a plain picture request costs none.
  if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
  vcl::Application->Initialize();
  vcl::UseErrorBox();
  vcl::TellDamagedSettings();
  vcl::Application->SetTitle("Ramtide");
  // The menu entry the desktop shows for this program's windows (share/applications).
  QGuiApplication::setDesktopFileName("brindlework-ramtide");
  CreateRamtideForms();
  vcl::Application->Run();
  // A copy that could not make sure it is the only one has said why, and fails.
  const int exit_code = MainForm && MainForm->NoMarker ? 1 : 0;
  DestroyRamtideForms();
  return exit_code;
}
