// The gauge window's rules as plain arithmetic: the readouts of a memory sample, the bar's layout,
// the orientation switches, dragging and docking, the placement commands and the limits of the
// stored settings. TMainForm feeds them its window, the screen and the taskbar and applies what
// they answer; nothing here knows a widget, so every rule is tested as a table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace gauge {

// How close to a screen edge the window snaps, and to the taskbar's edge it docks.
inline constexpr int kMargin = 3;
inline constexpr int kCaptureDistance = 10;

// A window's frame in screen pixels.
struct Box {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const Box&) const = default;
};

struct Point {
  int left = 0, top = 0;
  bool operator==(const Point&) const = default;
};

struct ScreenSize {
  int width = 0, height = 0;
};

// The taskbar's rectangle, right and bottom exclusive as the window system gives them; all zeros
// when there is no taskbar.
struct TaskbarRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// ---- Readouts of one sample ----

// The percentage the bar and the icon show: free memory in the free-memory view.
int DisplayedPercent(unsigned load, bool free_view);

// Which of the ten gauge icons shows percent: 0 nearly full (90 to 100) to 9 nearly empty (0 to 9).
int GaugeIconIndex(int percent);

// The readout for hint mode 1 (percentage), 2 (amount in Ko) or 3 (both); nothing for another
// mode. The amounts derive from the load, in the free-memory view too.
std::optional<std::string> ReadoutText(int hint_mode, bool free_view, std::uint64_t total_phys,
                                       unsigned load);

// ---- Settings ----

inline constexpr const char* kSettingsKey = "\\SOFTWARE\\Ramtide\\";
inline constexpr const char* kRunKey = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kStartupValue = "Ramtide Startup";
// The skin choice that names a custom skin; any other stored choice means the standard skin.
inline constexpr int kCustomSkin = -5;
inline constexpr int kStandardSkin = 0;

// The position's key for a screen size: the width's digits followed at once by the height's.
std::string PositionSubkey(int screen_width, int screen_height);
// The timer period, 10 to 10000 ms, and the priority position, 0 (idle) to 6 (time critical).
int LimitInterval(int milliseconds);
int LimitPriority(int position);

// A skin's numbers kept to what the screen can show, so that a skin description with a huge or
// negative number neither allocates without end nor makes a window the window system refuses.
int LimitWindowExtent(int value, int screen_extent);  // a window's width or height: 1 to screen
int LimitThickness(int value, int screen_extent);     // a bar's thickness: 0 to screen
int LimitOrigin(int value, int screen_extent);        // a bar's origin: -screen to screen

// ---- Bar layout ----

// Horizontal X, Y and vertical X, Y of the skin; Y of the vertical bar counts up from the window's
// bottom edge, which lies vertical_height below its top.
struct BarOrigins {
  int horizontal_x = 0, horizontal_y = 0, vertical_x = 0, vertical_y = 0;
  int vertical_height = 0;
};

// Where each bar picture goes for a percentage; both orientations, whichever is shown.
struct BarLayout {
  int caps_top = 0;        // top of bordgauche, Bar and borddroit
  int bar_left = 0;        // Bar
  int bar_width = 0;       // Bar, one pixel per percent
  int end_cap_left = 0;    // borddroit, over the body's end
  int start_cap_left = 0;  // bordgauche
  int vertical_left = 0;   // left of bordhaut, bordbas and barvert
  int vbar_top = 0;        // barvert
  int vbar_height = 0;     // barvert
  int top_cap_top = 0;     // bordhaut, the vertical bar's moving end
  int bottom_cap_top = 0;  // bordbas, over the body's bottom end
  bool operator==(const BarLayout&) const = default;
};

BarLayout LayOutBar(const BarOrigins& origins, int percent);

// ---- Orientation ----

struct OrientationSwitch {
  Box window;  // the window now
  ScreenSize screen;
  bool allowed = true;   // the skin allows the orientation switched to
  bool already = false;  // the window already has that orientation
  int horizontal_width = 0, horizontal_height = 0;
  int vertical_width = 0, vertical_height = 0;
};

// The window after "Horizontal" or "Vertical": a window in the right half keeps its right edge, one
// in the left half its left edge, and both stay clear of the margins. Nothing when the orientation
// is not allowed or already the window's.
std::optional<Box> SwitchToHorizontal(const OrientationSwitch& from);
std::optional<Box> SwitchToVertical(const OrientationSwitch& from);

// ---- Placement ----

// Centred on the screen, division truncating.
int CentredEdge(int screen_extent, int window_extent);

// Once at start: a window over the right or bottom margin goes flush against that edge, and one
// past the left or top edge (or larger than the screen) to that edge, so the bar is on the screen.
Point StartupPlacement(const Box& window, ScreenSize screen);

// Beside the taskbar; without one, a horizontal window to the top centre and a vertical one to the
// bottom right. A taskbar whose top is exactly half the screen's height leaves the window.
Point DefaultPosition(const Box& window, ScreenSize screen, std::optional<TaskbarRect> taskbar,
                      bool vertical);

// One step of a drag that wants the window at nx, ny: docked against the taskbar's inner edge
// within kCaptureDistance, snapped to a screen edge within kMargin, never off the screen.
Point DragTo(const Box& window, ScreenSize screen, const TaskbarRect& taskbar, int nx, int ny);

}  // namespace gauge
