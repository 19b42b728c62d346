// Forms on a real X server under a window manager, which frames them as on a desktop: a form is
// centred by its frame, and one kept off the taskbar stays off it each time it is shown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/vcl_forms/Forms.h"
#include "tests/platform/vcl_forms/TestDialog.h"
#include "tests/support/QtTestEnv.h"
#include "tests/support/X11Support.h"

namespace {

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing_support::AppEnvironment<QApplication>);

using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::FrameRect;
using testing_support::ScreenRect;
using testing_support::WaitUntil;

// The screen of the test server.
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

class FramedFormTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(manager_.Running()) << "openbox did not take the display"; }

  std::string States(const vcl::TCustomForm& form) {
    return testing_support::Output("xprop",
                                   {"-id", QString::number(form.winId()), "_NET_WM_STATE"});
  }

  testing_support::WindowManager manager_;
};

TEST_F(FramedFormTest, TheFrameIsCentredEachTimeTheFormIsShown) {
  TTestDialog dialog;
  ScreenRect frame;
  const auto centred = [&] {
    frame = FrameRect(dialog.winId());
    return frame.x == kScreenWidth / 2 - frame.width / 2 &&
           frame.y == kScreenHeight / 2 - frame.height / 2;
  };
  for (int shown = 1; shown <= 2; ++shown) {
    SCOPED_TRACE(shown);
    dialog.Show();
    EXPECT_TRUE(WaitUntil(centred, 10000))
        << frame.x << ", " << frame.y << " " << frame.width << " x " << frame.height;
    // Centring the inside alone would pass without a frame; a title bar makes them differ.
    EXPECT_GT(frame.height, dialog.ClientHeight());
    EXPECT_EQ(dialog.Left(), frame.x);
    EXPECT_EQ(dialog.Top(), frame.y);
    EXPECT_EQ(dialog.Width(), frame.width);
    EXPECT_EQ(dialog.Height(), frame.height);

    // Moved away before it is hidden: shown again, it is centred again.
    dialog.SetLeftTop(10, 20);
    EXPECT_TRUE(WaitUntil([&] {
      frame = FrameRect(dialog.winId());
      return frame.x == 10 && frame.y == 20;
    }));
    dialog.close();
  }
}

TEST_F(FramedFormTest, AFormKeptOffTheTaskbarAndPagerStaysOffWhenShownAgain) {
  TTestDialog dialog;
  for (int shown = 1; shown <= 2; ++shown) {
    SCOPED_TRACE(shown);
    dialog.Show();
    EXPECT_TRUE(WaitUntil(
        [&] { return dialog.isVisible() && FrameRect(dialog.winId()).height > dialog.height(); }));
    EXPECT_THAT(States(dialog), HasSubstr("_NET_WM_STATE_SKIP_TASKBAR"));
    EXPECT_THAT(States(dialog), HasSubstr("_NET_WM_STATE_SKIP_PAGER"));
    // The window manager forgets a hidden window's states.
    dialog.close();
  }
  dialog.Show();
  dialog.SetShowInTaskbar(true);
  EXPECT_TRUE(WaitUntil([&] { return States(dialog).find("SKIP_TASKBAR") == std::string::npos; }));
  EXPECT_THAT(States(dialog), Not(HasSubstr("_NET_WM_STATE_SKIP_PAGER")));

  vcl::TCustomForm plain;
  plain.show();
  EXPECT_TRUE(WaitUntil([&] { return FrameRect(plain.winId()).height > plain.height(); }));
  EXPECT_THAT(States(plain), Not(HasSubstr("_NET_WM_STATE_SKIP_TASKBAR")));
  EXPECT_THAT(States(plain), Not(HasSubstr("_NET_WM_STATE_SKIP_PAGER")));
}

}  // namespace
