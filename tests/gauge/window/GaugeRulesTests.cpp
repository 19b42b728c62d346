// The gauge window's rules, case by case: readouts, limits, bar layout, the orientation switches,
// dragging with its docking, and the placement commands.
#include "gauge/window/GaugeRules.h"

#include <gtest/gtest.h>

#include <vector>

namespace gauge {
namespace {

// In Ko this is 131072. At 37% the used part is 48496.64, cut to 48496, and the free part is the
// rest, 82576, so the two views always add up to the total.
constexpr std::uint64_t kOneTwentyEightMiB = 134217728;
// On this screen a horizontal 126 x 14 window is flush right at x 898 and flush bottom at y 754; a
// vertical 14 x 126 one at x 1010 and y 642. These four numbers recur in the placement and drag
// tests.
constexpr ScreenSize k1024x768{1024, 768};

TEST(ReadoutTest, TextsOfEachHintModeInBothViews) {
  struct Case {
    int mode;
    bool free_view;
    std::uint64_t total;
    unsigned load;
    // No value means that the mode has no text, which is different from an empty text.
    std::optional<std::string> text;
  };
  // Mode 1 gives the percentage, 2 the amount and 3 both; a number on either side of that range
  // gives no text. The free view turns the percentage round as well as the amount: a load of 25
  // reads as 75% free.
  const std::vector<Case> cases = {
      {1, false, kOneTwentyEightMiB, 37, "37% used"},
      {1, true, kOneTwentyEightMiB, 37, "63% free"},
      {2, false, kOneTwentyEightMiB, 37, "48496 Ko used"},
      {2, true, kOneTwentyEightMiB, 37, "82576 Ko free"},
      {3, false, kOneTwentyEightMiB, 37, "48496 Ko used - 37%"},
      {3, true, kOneTwentyEightMiB, 37, "82576 Ko free - 63%"},
      {1, false, kOneTwentyEightMiB, 0, "0% used"},
      {1, true, kOneTwentyEightMiB, 100, "0% free"},
      // Amounts past 32 bits stay whole: 3 GiB and 64 GiB.
      {2, false, 3221225472ull, 100, "3145728 Ko used"},
      {3, true, 68719476736ull, 25, "50331648 Ko free - 75%"},
      {0, false, kOneTwentyEightMiB, 37, std::nullopt},
      {4, true, kOneTwentyEightMiB, 37, std::nullopt},
      {-1, false, kOneTwentyEightMiB, 37, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadoutText(c.mode, c.free_view, c.total, c.load), c.text)
        << "mode " << c.mode << (c.free_view ? " free" : " used") << " load " << c.load;
  }
}

// The index is 9 less the whole tens of the percentage: 37 gives 9 - 3 = 6. At 100 that would be
// -1, so it is held at 0, the same picture as from 90 up.
TEST(ReadoutTest, IconIndexFallsOneStepPerTenPercent) {
  const std::vector<std::pair<int, int>> cases = {{0, 9},  {9, 9},  {10, 8}, {19, 8}, {37, 6},
                                                  {50, 4}, {89, 1}, {90, 0}, {99, 0}, {100, 0}};
  for (const auto& [percent, index] : cases)
    EXPECT_EQ(GaugeIconIndex(percent), index) << "p = " << percent;
  // The free view shows 100 less the load.
  EXPECT_EQ(DisplayedPercent(0, false), 0);
  EXPECT_EQ(DisplayedPercent(100, true), 0);
  EXPECT_EQ(DisplayedPercent(37, true), 63);
}

// Width and height are joined with no separator, so each screen size has its own stored position.
// The backslashes at both ends are part of the key.
TEST(SettingsRulesTest, LimitsAndPositionKey) {
  EXPECT_EQ(PositionSubkey(1024, 768), "\\SOFTWARE\\Ramtide\\1024768\\");
  EXPECT_EQ(PositionSubkey(3840, 2160), "\\SOFTWARE\\Ramtide\\38402160\\");
  const std::vector<std::pair<int, int>> intervals = {
      {5, 10}, {10, 10}, {500, 500}, {10000, 10000}, {20000, 10000}, {-7, 10}, {70000, 10000}};
  // The interval is held between 10 and 10000, the priority below between 0 and 6. Values outside
  // move to the nearer limit rather than to a default.
  for (const auto& [stored, used] : intervals) EXPECT_EQ(LimitInterval(stored), used) << stored;
  const std::vector<std::pair<int, int>> priorities = {{0, 0}, {3, 3}, {6, 6}, {9, 6}, {-3, 0}};
  for (const auto& [stored, used] : priorities) EXPECT_EQ(LimitPriority(stored), used) << stored;
}

// The lower limits differ by purpose: a window keeps at least 1 pixel, a bar may have thickness 0,
// and an origin may be negative, down to minus the screen's extent.
TEST(SettingsRulesTest, SkinNumbersStayWithinTheScreen) {
  EXPECT_EQ(LimitWindowExtent(2000000000, 1024), 1024);
  EXPECT_EQ(LimitWindowExtent(0, 1024), 1);
  EXPECT_EQ(LimitWindowExtent(-5, 1024), 1);
  EXPECT_EQ(LimitWindowExtent(128, 1024), 128);
  EXPECT_EQ(LimitThickness(2000000000, 768), 768);
  EXPECT_EQ(LimitThickness(-1, 768), 0);
  EXPECT_EQ(LimitOrigin(-2000000000, 768), -768);
  EXPECT_EQ(LimitOrigin(13, 768), 13);
}

// The horizontal bar grows rightwards from its origin. The vertical one grows upwards from a fixed
// foot, so its top moves with the percentage: 126 - 13 - 100 = 13 when full.
TEST(BarLayoutTest, BodyIsOnePixelPerPercentWithCapsOverItsEnds) {
  const BarOrigins standard{13, 1, 1, 13, 126};
  const BarLayout full = LayOutBar(standard, 100);
  // Body x 13 to 112, end cap from 110; vertical body y 13 to 112.
  EXPECT_EQ(full.bar_left, 13);
  // The last pixel covered is start plus length less 1: 13 + 100 - 1 = 112.
  EXPECT_EQ(full.bar_left + full.bar_width - 1, 112);
  EXPECT_EQ(full.end_cap_left, 110);
  EXPECT_EQ(full.vbar_top, 13);
  EXPECT_EQ(full.vbar_top + full.vbar_height - 1, 112);
  EXPECT_EQ(full.top_cap_top, 13);
  // The bottom cap covers the last two pixels of the full body, 111 and 112, and stays there at
  // every percentage.
  EXPECT_EQ(full.bottom_cap_top, 111);

  // An empty bar has bodies of length 0, but its caps still get places. The end cap lies 3 pixels
  // before the bar's end, here left of the origin, and the top cap sits at the foot, 126 - 13 - 0
  // = 113.
  const BarLayout empty = LayOutBar(standard, 0);
  EXPECT_EQ(empty.bar_width, 0);
  EXPECT_EQ(empty.end_cap_left, 10);  // HX - 3
  EXPECT_EQ(empty.vbar_height, 0);
  EXPECT_EQ(empty.bottom_cap_top, 111);  // VH - VY - 2
  EXPECT_EQ(empty.top_cap_top, 113);

  // Origins that differ between the two directions expose a mixed-up axis. The end cap is at 20 +
  // 37 - 3 = 54, the vertical top at 200 - 10 - 37 = 153 and the bottom cap at 200 - 10 - 2 = 188.
  const BarLayout custom = LayOutBar({20, 4, 4, 10, 200}, 37);
  EXPECT_EQ(custom, (BarLayout{4, 20, 37, 54, 20, 4, 153, 37, 153, 188}));
}

// Builds the input for either direction: the box is the window before the switch, and the sizes of
// both orientations are filled in so that the switch picks the one it needs.
OrientationSwitch Switch(Box window, bool allowed = true, bool already = false) {
  OrientationSwitch s;
  s.window = window;
  s.screen = k1024x768;
  s.allowed = allowed;
  s.already = already;
  s.horizontal_width = 126;
  s.horizontal_height = 14;
  s.vertical_width = 14;
  s.vertical_height = 126;
  return s;
}

// The window's left edge, not its centre, decides: beyond half the width (512) the right edge is
// kept, otherwise the left. From x 700 the right edge is 826, so the vertical window starts at 826
// - 14 = 812. A result reaching past the screen is pulled back, as 1026 - 14 = 1012 is to 1010.
TEST(OrientationTest, SwitchesKeepTheNearerEdgeAndTheMargins) {
  struct Case {
    const char* what;
    bool to_vertical;
    Box before;
    std::optional<Box> after;
  };
  const std::vector<Case> cases = {
      {"right half keeps its right edge", true, {700, 300, 126, 14}, Box{812, 300, 14, 126}},
      {"back again keeps it too", false, {812, 300, 14, 126}, Box{700, 300, 126, 14}},
      {"left edge at W/2 stays", true, {512, 300, 126, 14}, Box{512, 300, 14, 126}},
      {"and stays on the way back", false, {512, 300, 14, 126}, Box{512, 300, 126, 14}},
      {"bottom-left vertical keeps its top", false, {0, 642, 14, 126}, Box{0, 642, 126, 14}},
      {"near the top left snaps to the corner", true, {2, 2, 126, 14}, Box{0, 0, 14, 126}},
      {"off the bottom is pulled up", true, {100, 700, 126, 14}, Box{100, 642, 14, 126}},
      {"right half off the bottom", true, {900, 700, 126, 14}, Box{1010, 642, 14, 126}},
      {"left half near the right edge", false, {510, 10, 14, 126}, Box{510, 10, 126, 14}},
      {"right half horizontal keeps right edge at the screen's",
       false,
       {1010, 300, 14, 126},
       Box{898, 300, 126, 14}},
      {"right half horizontal not pulled from the top",
       false,
       {900, 1, 14, 126},
       Box{788, 1, 126, 14}},
  };
  for (const Case& c : cases) {
    const auto after =
        c.to_vertical ? SwitchToVertical(Switch(c.before)) : SwitchToHorizontal(Switch(c.before));
    EXPECT_EQ(after, c.after) << c.what;
  }
}

// A refused switch gives no box at all, so the caller can tell it from a switch that leaves the
// window in place.
TEST(OrientationTest, NotAllowedOrAlreadyThereDoesNothing) {
  EXPECT_EQ(SwitchToHorizontal(Switch({100, 100, 14, 126}, false)), std::nullopt);
  EXPECT_EQ(SwitchToVertical(Switch({100, 100, 126, 14}, false)), std::nullopt);
  EXPECT_EQ(SwitchToHorizontal(Switch({100, 100, 126, 14}, true, true)), std::nullopt);
  EXPECT_EQ(SwitchToVertical(Switch({100, 100, 14, 126}, true, true)), std::nullopt);
}

// A right edge 2 pixels from the screen's is pulled flush, one 4 pixels away is left alone, and
// one beyond the screen comes back however far out it was. The two axes are handled separately.
TEST(PlacementTest, StartupPullsBackFromTheRightAndBottomOnly) {
  EXPECT_EQ(StartupPlacement({896, 300, 126, 14}, k1024x768), (Point{898, 300}));  // 2 px away
  EXPECT_EQ(StartupPlacement({894, 300, 126, 14}, k1024x768), (Point{894, 300}));  // 4 px away
  EXPECT_EQ(StartupPlacement({2000, 2000, 126, 14}, k1024x768), (Point{898, 754}));
  // A place past the left or top edge comes back to it.
  EXPECT_EQ(StartupPlacement({-50, -50, 126, 14}, k1024x768), (Point{0, 0}));
  EXPECT_EQ(StartupPlacement({-5000, 300, 126, 14}, k1024x768), (Point{0, 300}));
  EXPECT_EQ(StartupPlacement({300, -5000, 126, 14}, k1024x768), (Point{300, 0}));
  EXPECT_EQ(StartupPlacement({0, 0, 126, 14}, k1024x768), (Point{0, 0}));
  EXPECT_EQ(CentredEdge(1024, 126), 449);
  EXPECT_EQ(CentredEdge(768, 8), 380);
  // A window wider than the screen gets a negative edge, (100 - 1024) / 2 = -462, and is not
  // pulled in.
  EXPECT_EQ(CentredEdge(100, 1024), -462);
}

// The window touches the taskbar's inner edge and goes to the right or bottom end along it: above
// a taskbar at 740 a window 14 high starts at 726. A bar whose top is exactly at half the height
// counts as neither top nor bottom, and the window stays where it was.
TEST(PlacementTest, DefaultPositionBesideEachTaskbarSide) {
  const Box horizontal{300, 300, 126, 14}, vertical{300, 300, 14, 126};
  struct Case {
    const char* what;
    Box window;
    std::optional<TaskbarRect> taskbar;
    Point at;
  };
  const std::vector<Case> cases = {
      {"bottom", horizontal, TaskbarRect{0, 740, 1024, 768}, {898, 726}},
      {"bottom, vertical", vertical, TaskbarRect{0, 740, 1024, 768}, {1010, 614}},
      {"top", horizontal, TaskbarRect{0, 0, 1024, 30}, {898, 30}},
      {"left", vertical, TaskbarRect{0, 0, 60, 768}, {60, 642}},
      {"right", vertical, TaskbarRect{964, 0, 1024, 768}, {950, 642}},
      {"top exactly at half the height", horizontal, TaskbarRect{0, 384, 1024, 420}, {300, 300}},
      {"no taskbar, horizontal", horizontal, std::nullopt, {449, 0}},
      {"no taskbar, vertical", vertical, std::nullopt, {1010, 642}},
      // A window manager without a panel still answers with a zero rectangle: top-side rules.
      {"zero rectangle", horizontal, TaskbarRect{}, {898, 0}},
  };
  for (const Case& c : cases) {
    // The orientation is passed separately; here it follows from the box's shape.
    EXPECT_EQ(DefaultPosition(c.window, k1024x768, c.taskbar, c.window.height > c.window.width),
              c.at)
        << c.what;
  }
}

// Snapping needs a distance below 3 pixels: x 2 goes to 0 but 3 stays, and 896 leaves 2 pixels on
// the right and goes to 898 while 895 leaves 3 and stays. Positions beyond an edge stop at it.
TEST(DragTest, FreeMovementSnapsToEdgesWithinTheMargin) {
  const TaskbarRect none{};
  const Box window{400, 300, 126, 14};
  struct Case {
    int nx, ny;
    Point at;
  };
  const std::vector<Case> cases = {
      {2, 300, {0, 300}},     {3, 300, {3, 300}},       {896, 300, {898, 300}},
      {895, 300, {895, 300}}, {400, 751, {400, 751}},   {400, 752, {400, 754}},
      {-40, -40, {0, 0}},     {5000, 5000, {898, 754}}, {400, 11, {400, 11}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DragTo(window, k1024x768, none, c.nx, c.ny), c.at) << c.nx << ", " << c.ny;
}

// An all-zero rectangle acts as a top taskbar with its edge at 0, so the window docks to y 0 from
// as far as 10 pixels away. The free movement test therefore uses 11 as its nearest free height.
TEST(DragTest, ZeroTaskbarDocksBelowOnlyNearTheTop) {
  const Box window{400, 300, 126, 14};
  for (int ny : {-10, 0, 5, 10})
    EXPECT_EQ(DragTo(window, k1024x768, {}, 400, ny), (Point{400, 0})) << ny;
}

TEST(DragTest, BottomTaskbarDocksAboveAndLiftsFromItsEdge) {
  const TaskbarRect bottom{0, 740, 1024, 768};
  const Box window{400, 300, 126, 14};
  // The docked place is 740 - 14 = 726, and 10 pixels either way lead to it.
  for (int ny = 716; ny <= 736; ++ny)
    EXPECT_EQ(DragTo(window, k1024x768, bottom, 400, ny), (Point{400, 726})) << ny;
  // Past that band, a window top within 3 pixels of the taskbar's edge at 740 still docks.
  // Together the two loops cover 716 to 743 without a gap.
  for (int ny = 737; ny <= 743; ++ny)
    EXPECT_EQ(DragTo(window, k1024x768, bottom, 400, ny), (Point{400, 726})) << ny;
  // One pixel beyond each end of the range the window follows the pointer again, even over the
  // taskbar.
  EXPECT_EQ(DragTo(window, k1024x768, bottom, 400, 744), (Point{400, 744}));
  EXPECT_EQ(DragTo(window, k1024x768, bottom, 400, 715), (Point{400, 715}));
  // Docked, it still follows the pointer sideways and snaps to the sides.
  EXPECT_EQ(DragTo(window, k1024x768, bottom, 1, 726), (Point{0, 726}));
  EXPECT_EQ(DragTo(window, k1024x768, bottom, 897, 726), (Point{898, 726}));
}

TEST(DragTest, SideAndTopTaskbarsDockAgainstTheirInnerEdge) {
  const Box vertical{300, 300, 14, 126};
  const TaskbarRect left{0, 0, 60, 768}, right{964, 0, 1024, 768}, top{0, 0, 1024, 30};
  // The band is 10 pixels either side of the taskbar's inner edge at 60.
  for (int nx = 50; nx <= 70; ++nx)
    EXPECT_EQ(DragTo(vertical, k1024x768, left, nx, 200), (Point{60, 200})) << nx;
  EXPECT_EQ(DragTo(vertical, k1024x768, left, 71, 200), (Point{71, 200}));
  // Docking fixes only x; y still snaps to the top and is held at the bottom, 768 - 126 = 642.
  EXPECT_EQ(DragTo(vertical, k1024x768, left, 60, 1), (Point{60, 0}));
  EXPECT_EQ(DragTo(vertical, k1024x768, left, 60, 700), (Point{60, 642}));
  // Here the window's right edge must touch 964, so the docked x is 964 - 14 = 950.
  for (int nx : {940, 950, 960})
    EXPECT_EQ(DragTo(vertical, k1024x768, right, nx, 200), (Point{950, 200})) << nx;
  const Box horizontal{300, 300, 126, 14};
  for (int ny : {20, 30, 40})
    EXPECT_EQ(DragTo(horizontal, k1024x768, top, 300, ny), (Point{300, 30})) << ny;
  EXPECT_EQ(DragTo(horizontal, k1024x768, top, 300, 41), (Point{300, 41}));
  // Docking below measures from top + bottom, so a taskbar that does not start at the screen's
  // top is reached near its bottom edge by the margin rule instead.
  const TaskbarRect lowered_top{0, 20, 1024, 50};
  EXPECT_EQ(DragTo(horizontal, k1024x768, lowered_top, 300, 52), (Point{300, 50}));
  // Top plus bottom is 70, so this height is in the middle of the docking band, yet the window
  // goes to the real edge at 50.
  EXPECT_EQ(DragTo(horizontal, k1024x768, lowered_top, 300, 70), (Point{300, 50}));
  // 56 is 6 pixels from the edge, too far for the margin rule, and 14 from 70, too far for
  // docking.
  EXPECT_EQ(DragTo(horizontal, k1024x768, lowered_top, 300, 56), (Point{300, 56}));
}

TEST(DragTest, AWindowOffTheTopLeftDoesNotFollowUntilPulledIn) {
  // Free movement only follows from a window that was on the screen.
  const Box off{-20, -20, 126, 14};
  // The request for 100, 100 is ignored and the current place comes back. StartupPlacement brings
  // a stored place like this one onto the screen.
  EXPECT_EQ(DragTo(off, k1024x768, {}, 100, 100), (Point{-20, -20}));
}

}  // namespace
}  // namespace gauge
