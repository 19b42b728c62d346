// For tests that show windows: waits for the window system to activate a window. The application
// object comes from QtTestEnv.h.
#pragma once

class QWidget;

namespace testing_support {

// Shows window and waits until it is the active window; false when the platform never activates it.
bool ShowActive(QWidget* window);

}  // namespace testing_support
