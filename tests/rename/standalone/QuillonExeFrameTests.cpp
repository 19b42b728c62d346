// The drop window under a window manager, as on a desktop: the frame around it, not only its
// inside, is what the centring rule and the stored position place.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>

#include "rename/engine/Settings.h"
#include "rename/engine/Procs.h"
#include "rename/standalone/StandAlone.h"
#include "tests/support/GuiSupport.h"
#include "tests/support/QtTestEnv.h"
#include "tests/support/TestSupport.h"
#include "tests/support/X11Support.h"

namespace {

// Checks where the window's frame stands, as the X server reports it, while a window manager runs.
// One test starts the program as its own process and finds its window from outside; the other
// opens, moves and closes a form in this process, then opens a second one. The window manager
// frames and moves windows in its own time, so the tests wait for a place before they judge it.
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing_support::AppEnvironment<QApplication>);

using testing_support::FrameRect;
using testing_support::ScreenRect;
using testing_support::WaitUntil;
using testing_support::WindowRect;

// The screen of the test server.
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

bool At(const ScreenRect& frame, int x, int y) { return frame.x == x && frame.y == y; }

class FramedTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(manager_.Running()) << "openbox did not take the display"; }

  testing_support::ScopedUserHome home_;
  testing_support::WindowManager manager_;
};

TEST_F(FramedTest, TheProgramOpensWithItsFrameCentred) {
  QProcess program;
  program.start(QString::fromStdString(testing_support::ProgramPath("Quillon_Exe")), {});
  ASSERT_TRUE(program.waitForStarted(10000));
  // One id stands on each line, and the first is taken. Empty output turns into 0, which the
  // assertion below catches.
  const unsigned long window =
      QString::fromStdString(
          testing_support::Output("xdotool",
                                  {"search", "--sync", "--onlyvisible", "--pid",
                                   QString::number(program.processId()), "--name", "^Quillon$"}))
          .section('\n', 0, 0)
          .toULong();
  ASSERT_NE(window, 0u);

  const auto centred = [&] {
    const ScreenRect frame = FrameRect(window);
    // Each half is rounded down by itself: a frame 101 high belongs at 512 - 50 = 462, while (1024
    // - 101) / 2 would give 461.
    return At(frame, kScreenWidth / 2 - frame.width / 2, kScreenHeight / 2 - frame.height / 2);
  };
  // The result is dropped on purpose: the expectations below read the frame again and show the
  // real numbers when it is wrong.
  WaitUntil(centred, 10000);
  testing_support::RunEventsFor(300);  // it stays there
  const ScreenRect frame = FrameRect(window);
  const ScreenRect inside = WindowRect(window);
  // Without a frame this would prove nothing: centring the inside would pass as well.
  EXPECT_GT(frame.height, inside.height);
  EXPECT_EQ(inside.width, 208);
  EXPECT_EQ(inside.height, 81);
  EXPECT_EQ(frame.x, kScreenWidth / 2 - frame.width / 2);
  EXPECT_EQ(frame.y, kScreenHeight / 2 - frame.height / 2);
  program.terminate();
  program.waitForFinished(10000);
}

TEST_F(FramedTest, ClosingStoresTheFramesPlaceAndTheNextWindowOpensThere) {
  {
    TStandAloneForm form;
    ASSERT_TRUE(testing_support::ShowActive(&form));
    // Until the frame is there, its rectangle is no higher than the form, and a move would be
    // judged without it.
    ASSERT_TRUE(WaitUntil([&] { return FrameRect(form.winId()).height > form.height(); }, 10000));
    form.SetLeftTop(70, 90);
    ASSERT_TRUE(WaitUntil([&] { return At(FrameRect(form.winId()), 70, 90); }, 10000));
    form.close();
  }
  EXPECT_EQ(settings::kLeft.Read(), 70);
  EXPECT_EQ(settings::kTop.Read(), 90);

  // The first form is gone by now; the stored values in the shared home_ are what carries the
  // place over.
  TStandAloneForm next;
  ASSERT_TRUE(testing_support::ShowActive(&next));
  WaitUntil([&] { return At(FrameRect(next.winId()), 70, 90); }, 10000);
  const ScreenRect frame = FrameRect(next.winId());
  EXPECT_GT(frame.height, next.height());
  EXPECT_EQ(frame.x, 70);
  EXPECT_EQ(frame.y, 90);
  EXPECT_EQ(next.Left(), 70);
  EXPECT_EQ(next.Top(), 90);
}

}  // namespace
