// For tests on a real X server (label x11): where the server has a window and the frame around it,
// read with the X utilities as any other client would see them, and a window manager to frame the
// windows, as a desktop has.
#pragma once

#include <QProcess>
#include <QStringList>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace testing_support {

// What a program printed, once it has ended.
std::string Output(const QString& program, const QStringList& args);

// A suite program started on the test's display with a damaged settings database, and ended
// a second after it has named the file on stderr.
struct DamagedSettingsRun {
  bool still_running = false;  // a second after it told
  int times_told = 0;          // lines on stderr that name the file as damaged
  bool database_kept = false;  // the file is as it was
  std::string errors;          // all it said on stderr
};
DamagedSettingsRun RunWithDamagedSettings(const std::string& program);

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

// A private session bus (dbus-daemon), the bus of this process and of the programs it starts from
// construction on: DBUS_SESSION_BUS_ADDRESS names it until the object goes.
class SessionBus {
 public:
  SessionBus();
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  bool Running() const { return !address_.empty(); }
  const std::string& Address() const { return address_; }

 private:
  QProcess process_;
  std::string address_;
  std::string previous_;
  bool had_previous_ = false;
};

// The desktop's panel (tint2) on the test's display: half the screen wide, 28 pixels high, centred
// on the bottom or top edge, marked as a dock as every panel is, with a clock and a notification
// area. Stopped when the object goes.
class Panel {
 public:
  enum class Edge { kBottom, kTop };

  explicit Panel(Edge edge = Edge::kBottom);
  ~Panel();
  Panel(const Panel&) = delete;
  Panel& operator=(const Panel&) = delete;

  // False when it could not be started or never showed on its edge.
  bool Running() const { return running_; }
  // Moves it to the other edge, as a user who edits its settings does; false when it never got
  // there.
  bool MoveTo(Edge edge);
  // Its window, 0 when none is shown.
  unsigned long Window() const;

 private:
  void WriteConfig(Edge edge);
  bool ShownOn(Edge edge) const;

  TempDir dir_;
  QProcess process_;
  bool running_ = false;
};

// The test's screen split into monitors, as a desktop with two of them has (RandR monitors, as
// xrandr --setmonitor makes them): the first is the primary one and takes the screen's output, the
// others are virtual. Programs started afterwards see them; the one monitor of the screen is back
// when the object goes.
class Monitors {
 public:
  explicit Monitors(const std::vector<ScreenRect>& rects);
  ~Monitors();
  Monitors(const Monitors&) = delete;
  Monitors& operator=(const Monitors&) = delete;

  // False when the server refused them.
  bool Set() const { return set_; }

 private:
  std::vector<std::string> names_;
  bool set_ = false;
};

// A Wayland compositor (weston, headless) beside the test's X server, as a Wayland session with
// XWayland has: WAYLAND_DISPLAY set to Display() and DISPLAY kept reach both. Stopped when the
// object goes.
class WaylandCompositor {
 public:
  WaylandCompositor();
  ~WaylandCompositor();
  WaylandCompositor(const WaylandCompositor&) = delete;
  WaylandCompositor& operator=(const WaylandCompositor&) = delete;

  // False when it could not be started or never opened its socket.
  bool Running() const { return running_; }
  // Its socket's full path, a value for WAYLAND_DISPLAY.
  std::string Display() const { return dir_ / "wayland-test"; }

 private:
  TempDir dir_;
  QProcess process_;
  bool running_ = false;
};

// The Qt platform plugin that a running process has loaded, by its file's name ("xcb",
// "wayland-generic", "offscreen"); empty until it has loaded one.
std::string LoadedQtPlatform(qint64 pid);

}  // namespace testing_support
