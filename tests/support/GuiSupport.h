// For tests that show widgets: one QApplication for the whole test process, and a wait for the
// window system to activate a window.
#pragma once

class QWidget;

namespace testing_support {

// Creates the process's QApplication on first call.
void EnsureApplication();
// Shows window and waits until it is the active window; false when the platform never activates it.
bool ShowActive(QWidget* window);

}  // namespace testing_support
