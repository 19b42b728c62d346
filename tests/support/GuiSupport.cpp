/*
 * Maps and activates a window, then waits up to five seconds for activation.
 */
#include "tests/support/GuiSupport.h"

#include <QTest>
#include <QWidget>

namespace testing_support {

bool ShowActive(QWidget* window) {
  window->show();
  window->activateWindow();
  return QTest::qWaitForWindowActive(window, 5000);
}

}  // namespace testing_support
