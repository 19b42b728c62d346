// For tests that need an application object and its event loop: one application for the whole
// test process, deleted after the last test, and a wait that keeps the event loop running.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>

namespace testing_support {

// Register with ::testing::AddGlobalTestEnvironment(new AppEnvironment<QApplication>).
template <class App>
class AppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "suite-tests";
    static char* argv[] = {name, nullptr};
    app_ = new App(argc, argv);
  }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

 private:
  App* app_ = nullptr;
};

// Runs the event loop until condition holds or timeout_ms have passed; returns condition().
// Deadlines are generous: they bound a failing test, they do not measure speed.
inline bool WaitUntil(const std::function<bool()>& condition, int timeout_ms = 30000) {
  QElapsedTimer timer;
  timer.start();
  QTimer wake;  // the loop blocks for events; this makes it look at the condition now and then
  wake.start(10);
  while (!condition()) {
    if (timer.elapsed() > timeout_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// Runs the event loop for ms milliseconds.
inline void RunEventsFor(int ms) {
  QElapsedTimer timer;
  timer.start();
  WaitUntil([&] { return timer.elapsed() >= ms; }, ms + 1000);
}

}  // namespace testing_support
