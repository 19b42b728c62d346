// For tests on a real X server (label x11): where the server has a window and the frame around it,
// read with the X utilities as any other client would see them, and a window manager to frame the
// windows, as a desktop has.
#pragma once

#include <QProcess>
#include <QStringList>
#include <string>

#include "tests/support/TestSupport.h"

namespace testing_support {

// What a program printed, once it has ended.
std::string Output(const QString& program, const QStringList& args);

struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
};
// The window's place on the screen and its size, without a frame.
ScreenRect WindowRect(unsigned long window);
// The frame that holds the window: the child of the root window that the window manager put it
// in, or the window itself while nothing frames it.
ScreenRect FrameRect(unsigned long window);

// A window manager (openbox) on the test's display, ready to frame windows once constructed.
class WindowManager {
 public:
  WindowManager();
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  // False when it could not be started or never took charge of the display.
  bool Running() const { return running_; }

 private:
  TempDir ready_dir_;
  QProcess process_;
  bool running_ = false;
};

// A desktop panel (tint2) along the bottom of the screen, kPanelHeight high, with a notification
// area, as the desktop's taskbar; ready once constructed. Needs a window manager.
class Panel {
 public:
  static constexpr int kPanelHeight = 30;

  Panel();
  ~Panel();
  Panel(const Panel&) = delete;
  Panel& operator=(const Panel&) = delete;

  // False when it could not be started or never showed its window.
  bool Running() const { return running_; }
  // Where its window is.
  ScreenRect Rect() const;

 private:
  TempDir config_dir_;
  QProcess process_;
  unsigned long window_ = 0;
  bool running_ = false;
};

}  // namespace testing_support
