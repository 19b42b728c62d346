/*
 * Turns memory samples, skin numbers and window frames into what the gauge shows and where it
 * stands. A load becomes a percentage, which in turn decides the icon, the text and the bar's
 * layout; a frame and a screen size become a new place by way of edge tests. The functions keep no
 * state and answer by value, so the caller has to apply the result. In the placement functions the
 * order of the tests is part of the rule: a later one overrides an earlier one.
 */
#include "gauge/window/GaugeRules.h"

#include <algorithm>

namespace gauge {

int DisplayedPercent(unsigned load, bool free_view) {
  // The cap comes before the subtraction: a load of 130 counts as 100 and gives 0 free, not -30.
  const int used = static_cast<int>(std::min(load, 100u));
  return free_view ? 100 - used : used;
}

int GaugeIconIndex(int percent) {
  // Division drops the units, so 57 gives 9 - 5 = 4; the clamp keeps percentages outside the scale
  // on an end icon.
  if (percent >= 100) return 0;
  return std::clamp(9 - percent / 10, 0, 9);
}

std::optional<std::string> ReadoutText(int hint_mode, bool free_view, std::uint64_t total_phys,
                                       unsigned load) {
  const std::uint64_t total = total_phys / 1024;
  // Multiplying before dividing keeps the precision: 1023 Ko at 50 gives 511 used. Free is the
  // remainder, 512, so both views add up to the total.
  const std::uint64_t used = total * std::min(load, 100u) / 100;
  const std::uint64_t amount = free_view ? total - used : used;
  const std::string percent = std::to_string(DisplayedPercent(load, free_view));
  const char* word = free_view ? "free" : "used";
  switch (hint_mode) {
    case 1:
      return percent + "% " + word;
    case 2:
      return std::to_string(amount) + " Ko " + word;
    case 3:
      return std::to_string(amount) + " Ko " + word + " - " + percent + "%";
    default:
      return std::nullopt;
  }
}

std::string PositionSubkey(int screen_width, int screen_height) {
  return std::string(kSettingsKey) + std::to_string(screen_width) + std::to_string(screen_height) +
         "\\";
}

int LimitInterval(int milliseconds) { return std::clamp(milliseconds, 10, 10000); }
int LimitPriority(int position) { return std::clamp(position, 0, 6); }

int LimitWindowExtent(int value, int screen_extent) {
  // std::clamp needs its upper bound no lower than its lower one; the inner max sees to that for a
  // zero or negative screen extent.
  return std::clamp(value, 1, std::max(1, screen_extent));
}
int LimitThickness(int value, int screen_extent) {
  return std::clamp(value, 0, std::max(0, screen_extent));
}
int LimitOrigin(int value, int screen_extent) {
  const int extent = std::max(0, screen_extent);
  return std::clamp(value, -extent, extent);
}

// With horizontal_x 20 and 40 percent, the body covers columns 20 to 59 and the end cap starts at
// 57. With vertical_height 140 and vertical_y 20, the body covers rows 80 to 119, the moving cap
// starts at 80 and the bottom one at 118. At 0 percent the end cap starts 3 pixels before the
// origin.
BarLayout LayOutBar(const BarOrigins& o, int percent) {
  BarLayout l;
  l.caps_top = o.horizontal_y;
  l.vertical_left = o.vertical_x;
  l.bar_left = o.horizontal_x;
  l.bar_width = percent;
  // The caps' offsets are fixed whatever the caps' sizes.
  l.end_cap_left = l.bar_left + l.bar_width - 3;
  l.start_cap_left = o.horizontal_x;
  l.vbar_top = o.vertical_height - o.vertical_y - percent;
  l.vbar_height = percent;
  l.top_cap_top = o.vertical_height - l.vbar_height - o.vertical_y;
  l.bottom_cap_top = l.vbar_top + l.vbar_height - 2;
  return l;
}

namespace {

void KeepOffTopLeft(Box& b) {
  if (b.left < kMargin) b.left = 0;
  if (b.top < kMargin) b.top = 0;
}
// On a screen 1000 wide, a 140 wide window at 858 ends at 998, past 997, and moves to 860.
void KeepOffRight(Box& b, ScreenSize s) {
  if (b.left + b.width > s.width - kMargin) b.left = s.width - b.width;
}
void KeepOffBottom(Box& b, ScreenSize s) {
  if (b.top + b.height > s.height - kMargin) b.top = s.height - b.height;
}

}  // namespace

std::optional<Box> SwitchToHorizontal(const OrientationSwitch& from) {
  if (!from.allowed || from.already) return std::nullopt;
  Box b = from.window;
  const ScreenSize s = from.screen;
  if (b.left > s.width / 2) {
    // The right edge stays.
    b.left = b.left + b.width - from.horizontal_width;
    // The width changes after the new left edge is worked out, since that needs the old one: left
    // 900 and width 20 end at 920, so a 140 wide window starts at 780.
    b.width = from.horizontal_width;
    b.height = from.horizontal_height;
  } else {
    b.width = from.horizontal_width;
    b.height = from.horizontal_height;
    KeepOffTopLeft(b);
    KeepOffRight(b, s);
  }
  KeepOffBottom(b, s);
  return b;
}

std::optional<Box> SwitchToVertical(const OrientationSwitch& from) {
  if (!from.allowed || from.already) return std::nullopt;
  Box b = from.window;
  const ScreenSize s = from.screen;
  // The new size goes in first because the edge helpers measure with it. The right-half case
  // therefore takes the old right edge from horizontal_width: left 780, widths 140 and 20 give
  // 900.
  b.width = from.vertical_width;
  b.height = from.vertical_height;
  if (b.left <= s.width / 2) {
    KeepOffTopLeft(b);
    KeepOffRight(b, s);
    KeepOffBottom(b, s);
  } else {
    // The right edge of the horizontal window stays.
    b.left = from.window.left + from.horizontal_width - from.vertical_width;
    KeepOffTopLeft(b);
    KeepOffBottom(b, s);
    KeepOffRight(b, s);
  }
  return b;
}

int CentredEdge(int screen_extent, int window_extent) {
  return (screen_extent - window_extent) / 2;
}

// Right and bottom are tested before left and top, so a window 1200 wide on a screen of 1000 goes
// to -200 and then to 0, with its start in view.
Point StartupPlacement(const Box& w, ScreenSize s) {
  Point p{w.left, w.top};
  if (p.left + w.width >= s.width - kMargin) p.left = s.width - w.width;
  if (p.top + w.height >= s.height - kMargin) p.top = s.height - w.height;
  // Nothing the program does puts the window past the left or top edge (a drag snaps to them), so
  // a stored place there came from elsewhere, and would leave the bar out of reach.
  if (p.left < 0) p.left = 0;
  if (p.top < 0) p.top = 0;
  return p;
}

Point DefaultPosition(const Box& w, ScreenSize s, std::optional<TaskbarRect> taskbar,
                      bool vertical) {
  if (!taskbar) {
    if (vertical) return {s.width - w.width, s.height - w.height};
    return {CentredEdge(s.width, w.width), 0};
  }
  // The taskbar's side is read from its position against the screen's halves. The three inner
  // tests are not exclusive, and the last that holds decides; a full-width bar along the top meets
  // just the third, which puts the window below it at the right.
  const TaskbarRect& r = *taskbar;
  const int half_width = s.width / 2, half_height = s.height / 2;
  Point p{w.left, w.top};
  if (r.top > half_height) return {s.width - w.width, r.top - w.height};
  if (r.top < half_height) {
    if (r.left > half_width) p = {r.left - w.width, s.height - w.height};
    if (r.right < half_width) p = {r.right, s.height - w.height};
    if (r.bottom < half_height) p = {s.width - w.width, r.bottom};
  }
  return p;
}

namespace {

bool Within(int value, int target, int distance) {
  return target - distance <= value && value <= target + distance;
}

// After docking to a side: the window follows the pointer along that side, inside the margins.
// start and size are the window's on that axis, wanted where the pointer would put it, screen the
// screen's extent.
int FollowAlong(int start, int size, int wanted, int screen) {
  // A negative start does not follow the pointer; it changes when one of the two snaps below
  // applies. These test the wanted place, and the far edge has the last word.
  if (wanted >= kMargin && start >= 0 && wanted + size <= screen - kMargin) start = wanted;
  if (wanted < kMargin) start = 0;
  if (wanted + size > screen - kMargin) start = screen - size;
  return start;
}

}  // namespace

// Docking is tried first and returns at once: the window is fixed across the taskbar's edge and
// slides along it. A bar counts as standing at a side when it crosses the screen's middle height.
Point DragTo(const Box& w, ScreenSize s, const TaskbarRect& r, int nx, int ny) {
  const int half_width = s.width / 2, half_height = s.height / 2;
  const bool spans_middle = r.top < half_height && r.bottom > half_height;
  if (spans_middle && r.right < half_width && Within(nx, r.right, kCaptureDistance))
    return {r.right, FollowAlong(w.top, w.height, ny, s.height)};
  if (spans_middle && r.left > half_width && Within(nx, r.left - w.width, kCaptureDistance))
    return {r.left - w.width, FollowAlong(w.top, w.height, ny, s.height)};
  if (r.top > half_height && Within(ny, r.top - w.height, kCaptureDistance))
    return {FollowAlong(w.left, w.width, nx, s.width), r.top - w.height};
  if (r.top < half_height && r.bottom < half_height &&
      Within(ny, r.top + r.bottom, kCaptureDistance))
    return {FollowAlong(w.left, w.width, nx, s.width), r.bottom};

  // Free movement, each step in turn; the earlier position's sign decides, not the new one's.
  Point p{w.left, w.top};
  if (nx >= kMargin && w.left >= 0 && nx + w.width <= s.width - kMargin) p.left = nx;
  if (ny >= kMargin && w.top >= 0 && ny + w.height <= s.height - kMargin) p.top = ny;
  if (nx < kMargin) p.left = 0;
  if (ny < kMargin) p.top = 0;
  // Catches a window whose top, not its bottom, is at the taskbar's upper edge: with the bar at
  // 760, a wanted top of 759 and a height of 18 give 742.
  if (r.top > half_height && Within(ny, r.top, kMargin)) p.top = r.top - w.height;
  if (r.top < half_height && r.bottom < half_height && Within(ny, r.bottom, kMargin))
    p.top = r.bottom;
  // The far screen edges come last and so override the steps above.
  if (nx + w.width > s.width - kMargin) p.left = s.width - w.width;
  if (ny + w.height > s.height - kMargin) p.top = s.height - w.height;
  return p;
}

}  // namespace gauge
