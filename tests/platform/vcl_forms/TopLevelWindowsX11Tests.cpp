// The window functions on a real X server under a window manager, read back with the X utilities:
// the desktop's panel found and measured, a window kept above others, and a running copy raised
// to the front by another.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QRegularExpression>

#include "platform/vcl_forms/Application.h"
#include "platform/vcl_forms/Forms.h"
#include "platform/vcl_forms/TopLevelWindows.h"
#include "tests/platform/vcl_forms/RunningCopy.h"
#include "tests/support/GuiSupport.h"
#include "tests/support/QtTestEnv.h"
#include "tests/support/X11Support.h"

// Beside RECT, where the test's comparisons look for them.
static bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Lets a failed comparison print the four edges by name of value instead of the raw bytes
// googletest falls back to.
static std::ostream& operator<<(std::ostream& out, const RECT& r) {
  return out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace {

// Registered during static initialisation, before the tests are run. googletest takes ownership of
// the environment, so the bare new is not matched by a delete.
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing_support::AppEnvironment<QApplication>);

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testing_support::FrameRect;
using testing_support::Output;
using testing_support::Panel;
using testing_support::ScreenRect;
using testing_support::WaitUntil;

// The screen of the test server.
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

// Right and bottom lie one past the last pixel: a window at x 320 that is 640 wide gives left 320
// and right 960.
RECT AsRect(const ScreenRect& r) { return RECT{r.x, r.y, r.x + r.width, r.y + r.height}; }

class WindowManagerTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test sits waiting for frames that
  // nobody draws.
  void SetUp() override { ASSERT_TRUE(manager_.Running()) << "openbox did not take the display"; }

  // googletest builds a new fixture object for each test, so each one gets its own window manager,
  // started before SetUp.
  testing_support::WindowManager manager_;
};

using DesktopPanelTest = WindowManagerTest;

TEST_F(DesktopPanelTest, IsTheDockWindowMeasuredAfreshAtEachCall) {
  // Filled with other values first, so the zeros expected below can only have been written by the
  // failing call.
  RECT rect{1, 2, 3, 4};
  EXPECT_EQ(FindWindowA("Shell_TrayWnd", nullptr), nullptr);
  EXPECT_FALSE(GetWindowRect(nullptr, &rect));
  EXPECT_EQ(rect, (RECT{0, 0, 0, 0}));

  // Declared outside the block because the handle is used again after the panel has gone.
  HWND tray;
  {
    Panel panel(Panel::Edge::kBottom);
    ASSERT_TRUE(panel.Running()) << "tint2 did not show";
    tray = FindWindowA("Shell_TrayWnd", nullptr);
    ASSERT_NE(tray, nullptr);
    // The class name is matched without regard to case, and a title does not keep the panel from
    // being found.
    EXPECT_EQ(FindWindowA("shell_traywnd", "any title"), tray);
    ASSERT_TRUE(GetWindowRect(tray, &rect));
    // The same window measured by a second route, the X utilities. At the bottom edge it must be
    // 320, 996, 960, 1024.
    EXPECT_EQ(rect, AsRect(testing_support::WindowRect(panel.Window())));
    // Half the screen wide, centred on the bottom edge: not some other window's rectangle.
    EXPECT_EQ(rect,
              (RECT{kScreenWidth / 4, kScreenHeight - 28, kScreenWidth * 3 / 4, kScreenHeight}));

    ASSERT_TRUE(panel.MoveTo(Panel::Edge::kTop));
    // The handle from before the move is used on purpose: a rectangle remembered from the first
    // call would still say 996 to 1024 here, not 0 to 28.
    ASSERT_TRUE(GetWindowRect(tray, &rect));
    EXPECT_EQ(rect, AsRect(testing_support::WindowRect(panel.Window())));
    EXPECT_EQ(rect, (RECT{kScreenWidth / 4, 0, kScreenWidth * 3 / 4, 28}));
  }
  // The panel was taken down at the end of the block, but the server learns of it with a delay,
  // hence the wait.
  EXPECT_TRUE(WaitUntil([] { return FindWindowA("Shell_TrayWnd", nullptr) == nullptr; }));
  // The stale handle must fail and clear the rectangle, not give the last measured place.
  EXPECT_FALSE(GetWindowRect(tray, &rect));
  EXPECT_EQ(rect, (RECT{0, 0, 0, 0}));
}

using StayOnTopTest = WindowManagerTest;

std::string States(const QWidget& window) {
  return Output("xprop", {"-id", QString::number(window.winId()), "_NET_WM_STATE"});
}

// Searches for the longer name, since xprop prints the property's own name, _NET_WM_STATE, even
// when the window has no such state.
bool Above(const QWidget& window) {
  return States(window).find("_NET_WM_STATE_ABOVE") != std::string::npos;
}

// Qt calls a window visible as soon as show() returns. A frame taller than the client area shows
// that the window manager has really taken it and added the title bar.
bool Framed(const QWidget& window) {
  return window.isVisible() && FrameRect(window.winId()).height > window.height();
}

TEST_F(StayOnTopTest, TopmostIsKeptOverHidingAndShowingOnTheSameNativeWindow) {
  vcl::TForm form;
  form.SetClientSize(200, 60);
  form.SetLeftTop(100, 100);
  form.show();
  ASSERT_TRUE(WaitUntil([&] { return Framed(form); }));
  // Kept to prove that the change of state does not replace the native window, which would leave
  // handles already given out pointing at nothing.
  const WId native = form.winId();
  const ScreenRect before = FrameRect(native);
  // These flags make the four zeros passed for place and size count for nothing, so the frame must
  // stay where it was.
  constexpr UINT kKeepPlace = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;

  ASSERT_TRUE(SetWindowPos(form.Handle(), HWND_TOPMOST, 0, 0, 0, 0, kKeepPlace));
  EXPECT_TRUE(WaitUntil([&] { return Above(form); }));
  EXPECT_EQ(form.winId(), native);
  const ScreenRect after = FrameRect(native);
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.y, before.y);

  // The window manager forgets a hidden window's states.
  form.hide();
  form.show();
  ASSERT_TRUE(WaitUntil([&] { return Framed(form); }));
  // So the form itself has to ask for the state again at each show.
  EXPECT_TRUE(WaitUntil([&] { return Above(form); }));

  // Twice toggled, as the menu command does: not on top, also once shown again.
  ASSERT_TRUE(SetWindowPos(form.Handle(), HWND_NOTOPMOST, 0, 0, 0, 0, kKeepPlace));
  EXPECT_TRUE(WaitUntil([&] { return !Above(form); }));
  form.hide();
  form.show();
  ASSERT_TRUE(WaitUntil([&] { return Framed(form); }));
  // Absence cannot be waited for: a state that arrived late would slip past an immediate check, so
  // events run for a while first.
  testing_support::RunEventsFor(300);
  EXPECT_FALSE(Above(form));

  // Asked while hidden: on top from the moment it shows.
  form.hide();
  // No window is mapped at this point, so the request has to be remembered until show().
  ASSERT_TRUE(SetWindowPos(form.Handle(), HWND_TOPMOST, 0, 0, 0, 0, kKeepPlace));
  form.show();
  ASSERT_TRUE(WaitUntil([&] { return Framed(form); }));
  EXPECT_TRUE(WaitUntil([&] { return Above(form); }));
  EXPECT_EQ(form.winId(), native);
}

TEST_F(StayOnTopTest, WithoutNoMoveAndNoSizeTheFrameIsPlacedAndSized) {
  vcl::TForm form;
  form.SetClientSize(200, 60);
  form.show();
  ASSERT_TRUE(WaitUntil([&] { return Framed(form); }));
  ASSERT_TRUE(
      SetWindowPos(form.Handle(), nullptr, 150, 250, 300, 120, SWP_NOZORDER | SWP_NOACTIVATE));
  // Declared outside the lambda so that the failure message can print the last measurement taken.
  ScreenRect frame;
  EXPECT_TRUE(WaitUntil([&] {
    // The numbers apply to the outer frame, title bar included, so the client area ends up smaller
    // than 300 by 120.
    frame = FrameRect(form.winId());
    return frame.x == 150 && frame.y == 250 && frame.width == 300 && frame.height == 120;
  })) << frame.x
      << ", " << frame.y << " " << frame.width << " x " << frame.height;
  RECT rect;
  ASSERT_TRUE(GetWindowRect(form.Handle(), &rect));
  // The size turns into edges: 150 + 300 = 450 and 250 + 120 = 370.
  EXPECT_EQ(rect, (RECT{150, 250, 450, 370}));
  EXPECT_FALSE(Above(form));
}

using RunningCopyX11Test = WindowManagerTest;

// Gives 0 when xprop prints no window id, which equals no real window, so callers simply go on
// waiting.
unsigned long ActiveWindow() {
  const auto match =
      QRegularExpression("window id # (0x[0-9a-f]+)")
          .match(QString::fromStdString(Output("xprop", {"-root", "_NET_ACTIVE_WINDOW"})));
  return match.hasMatch() ? match.captured(1).toULong(nullptr, 16) : 0;
}

TEST_F(RunningCopyX11Test, ASecondCopyBringsTheRunningOnesWindowToTheFront) {
  testing_support::RunningCopy copy("app", "Ramtide");
  // The line has three parts parted by spaces, such as "listening 1 4194310", the last being the
  // window id in decimal. value() gives an empty string for a part that is not there, so a short
  // line fails the check below instead of reading past the end.
  const QStringList first = QString::fromStdString(copy.FirstLine()).split(' ');
  ASSERT_EQ(first.value(0) + first.value(1), "listening1");
  const unsigned long copy_window = first.value(2).toULong();
  // The copy must have had the focus before this process takes it, or its late activation could
  // pass for the raise tested below.
  ASSERT_TRUE(WaitUntil([&] { return ActiveWindow() == copy_window; }));

  // This process's own window takes the focus from it.
  vcl::TCustomForm mine;
  ASSERT_TRUE(testing_support::ShowActive(&mine));
  // Without this wait the last check could succeed merely because the focus had never left the
  // copy.
  ASSERT_TRUE(WaitUntil([&] { return ActiveWindow() == mine.winId(); }));

  const HWND running = FindWindowA("TApplication", "Ramtide");
  ASSERT_NE(running, nullptr);
  EXPECT_TRUE(BringWindowToTop(running));
  EXPECT_TRUE(ShowWindow(running, SW_SHOWNORMAL));
  // The copy's own report shows that the request reached it. Whether the focus followed is for the
  // window manager to say, which the next check asks.
  EXPECT_EQ(copy.NextLine(), "raised visible=1 hidden=0");
  EXPECT_TRUE(WaitUntil([&] { return ActiveWindow() == copy_window; }, 10000))
      << std::hex << ActiveWindow() << " " << copy_window;
}

}  // namespace
