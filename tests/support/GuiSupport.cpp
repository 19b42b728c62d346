#include "tests/support/GuiSupport.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace testing_support {

void EnsureApplication() {
  if (QApplication::instance()) return;
  static int argc = 1;
  static char name[] = "suite-tests";
  static char* argv[] = {name, nullptr};
  // Deleted by the test main after the last test: a QApplication left to the exit handlers
  // outlives the Qt globals it needs.
  new QApplication(argc, argv);
}

bool ShowActive(QWidget* window) {
  window->show();
  window->activateWindow();
  return QTest::qWaitForWindowActive(window, 5000);
}

}  // namespace testing_support
