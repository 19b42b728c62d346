// The drop program on a real X server: where its window opens and how big it is, as the server
// reports them, and the stay-on-top and drop-site marks the server sees on the window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <optional>

#include "rename/engine/Brindlework_RegistryRoutines.h"
#include "rename/engine/Procs.h"
#include "rename/engine/Settings.h"
#include "rename/standalone/StandAlone.h"
#include "tests/platform/dragdrop/DropDelivery.h"
#include "tests/support/GuiSupport.h"
#include "tests/support/QtTestEnv.h"
#include "tests/support/TestSupport.h"
#include "tests/support/X11Support.h"

namespace {

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing_support::AppEnvironment<QApplication>);

using ::testing::HasSubstr;
using ::testing::Not;

using testing_support::Output;

std::string Property(WId window, const char* name) {
  return Output("xprop", {"-id", QString::number(window), name});
}

class ProgramTest : public ::testing::Test {
 protected:
  ~ProgramTest() override {
    if (program_.state() != QProcess::NotRunning) {
      program_.terminate();
      program_.waitForFinished(10000);
    }
  }
  // Starts the program and gives its window's id once the server shows it.
  QString Start() {
    program_.start(QString::fromStdString(testing_support::ProgramPath("Quillon_Exe")), {});
    EXPECT_TRUE(program_.waitForStarted(10000));
    const std::string found =
        Output("xdotool", {"search", "--sync", "--onlyvisible", "--pid",
                           QString::number(program_.processId()), "--name", "^Quillon$"});
    return QString::fromStdString(found).section('\n', 0, 0).trimmed();
  }

  testing_support::ScopedUserHome home_;
  QProcess program_;
};

TEST_F(ProgramTest, OpensCentredOnTopAtItsSize) {
  const QString window = Start();
  ASSERT_FALSE(window.isEmpty());
  const auto at = testing_support::WindowRect(window.toULong());
  EXPECT_EQ(at.width, 208);
  EXPECT_EQ(at.height, 81);
  // The screen of the test server is 1280 by 1024.
  EXPECT_EQ(at.x, 1280 / 2 - 208 / 2);
  EXPECT_EQ(at.y, 1024 / 2 - 81 / 2);
  EXPECT_THAT(Output("xprop", {"-id", window, "_NET_WM_STATE"}), HasSubstr("_NET_WM_STATE_ABOVE"));
}

TEST_F(ProgramTest, OpensWhereItWasStored) {
  WriteRegInteger(HKEY_CURRENT_USER, kSettingsKey, "Left", 70);
  WriteRegInteger(HKEY_CURRENT_USER, kSettingsKey, "Top", 90);
  WriteRegString(HKEY_CURRENT_USER, kSettingsKey, "AlwaysOnTop", "0");
  const QString window = Start();
  ASSERT_FALSE(window.isEmpty());
  const auto at = testing_support::WindowRect(window.toULong());
  EXPECT_EQ(at.x, 70);
  EXPECT_EQ(at.y, 90);
  EXPECT_EQ(at.width, 208);
  EXPECT_THAT(Output("xprop", {"-id", window, "_NET_WM_STATE"}),
              Not(HasSubstr("_NET_WM_STATE_ABOVE")));
}

// A drag from another program, moved by the X server's pointer from its window onto box 3.
TEST_F(ProgramTest, AFileDraggedFromAnotherProgramLandsOnItsBox) {
  testing_support::TempDir dir;
  testing_support::WriteFile(dir / "Dragged 12.txt");
  WriteRegInteger(HKEY_CURRENT_USER, kSettingsKey, "Left", 600);
  WriteRegInteger(HKEY_CURRENT_USER, kSettingsKey, "Top", 100);
  ASSERT_FALSE(Start().isEmpty());
  QProcess source;
  source.start(DRAG_SOURCE, {QString::fromStdString(dir / "Dragged 12.txt")});
  ASSERT_TRUE(source.waitForStarted(10000));
  Output("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Drag source$"});

  // Box 3 spans 47 to 64 below the window's top.
  Output("xdotool", {"mousemove", "150", "150", "mousedown", "1"});
  for (const auto& [x, y] : {std::pair{170, 150}, {400, 150}, {690, 150}, {700, 156}, {704, 156}}) {
    testing_support::RunEventsFor(150);
    Output("xdotool", {"mousemove", QString::number(x), QString::number(y)});
  }
  testing_support::RunEventsFor(300);
  Output("xdotool", {"mouseup", "1"});
  ASSERT_TRUE(source.waitForReadyRead(10000));
  // The drop was taken as a copy, so the file manager leaves the file where it is.
  EXPECT_EQ(source.readAllStandardOutput().trimmed().toInt(), static_cast<int>(Qt::CopyAction));
  EXPECT_TRUE(testing_support::WaitUntil([] { return ReadGenericName() == "Dragged"; }, 10000));
  EXPECT_THAT(testing_support::ListFolder(dir.str()), ::testing::ElementsAre("Dragged 12.txt"));
  source.terminate();
  source.waitForFinished(10000);
}

// A damaged settings database is told once, on stderr and in a box, and left as it is; the
// program runs on its defaults.
TEST_F(ProgramTest, DamagedSettingsAreToldOnceAndLeftAsTheyAre) {
  const auto run = testing_support::RunWithDamagedSettings("Quillon_Exe");
  EXPECT_TRUE(run.still_running);
  EXPECT_EQ(run.times_told, 1) << run.errors;
  EXPECT_TRUE(run.database_kept);
}

// Under a Wayland session with XWayland the window opens on X11, where it can stay on top and open
// at its place, unless the user named a platform.
TEST_F(ProgramTest, UnderAWaylandSessionItTakesXWaylandUnlessTheUserNamedAPlatform) {
  testing_support::WaylandCompositor compositor;
  ASSERT_TRUE(compositor.Running());
  struct Case {
    const char* asked;  // QT_QPA_PLATFORM, null for none
    std::string loaded;
  };
  const Case cases[] = {{nullptr, "xcb"}, {"", "xcb"}, {"wayland", "wayland-generic"}};
  for (const Case& c : cases) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("WAYLAND_DISPLAY", QString::fromStdString(compositor.Display()));
    environment.remove("QT_QPA_PLATFORM");
    if (c.asked) environment.insert("QT_QPA_PLATFORM", c.asked);
    program_.setProcessEnvironment(environment);
    program_.start(QString::fromStdString(testing_support::ProgramPath("Quillon_Exe")), {});
    ASSERT_TRUE(program_.waitForStarted(10000));
    std::string loaded;
    EXPECT_TRUE(testing_support::WaitUntil(
        [&] { return !(loaded = testing_support::LoadedQtPlatform(program_.processId())).empty(); },
        10000));
    EXPECT_EQ(loaded, c.loaded) << (c.asked ? c.asked : "(unset)");
    program_.terminate();
    program_.waitForFinished(10000);
  }
}

TEST(OnTheServerTest, TheSwitchReachesTheServerAndTheWindowStaysADropSite) {
  testing_support::ScopedUserHome home;
  TStandAloneForm form;
  ASSERT_TRUE(testing_support::ShowActive(&form));
  EXPECT_THAT(Property(form.winId(), "_NET_WM_STATE"), HasSubstr("_NET_WM_STATE_ABOVE"));
  // XdndAware holds the protocol version the window speaks.
  EXPECT_THAT(Property(form.winId(), "XdndAware"), HasSubstr("XdndAware(ATOM) = "));
  const QPoint place = form.pos();

  // Without the mark, file managers would offer the window no drops at all.
  form.MenuItemAlwaysOnTop->Click();
  ASSERT_TRUE(testing_support::ShowActive(&form));
  EXPECT_THAT(Property(form.winId(), "_NET_WM_STATE"), Not(HasSubstr("_NET_WM_STATE_ABOVE")));
  EXPECT_THAT(Property(form.winId(), "XdndAware"), HasSubstr("XdndAware(ATOM) = "));
  EXPECT_EQ(form.pos(), place);
  form.MenuItemAlwaysOnTop->Click();
  ASSERT_TRUE(testing_support::ShowActive(&form));
  EXPECT_THAT(Property(form.winId(), "_NET_WM_STATE"), HasSubstr("_NET_WM_STATE_ABOVE"));
  EXPECT_THAT(Property(form.winId(), "XdndAware"), HasSubstr("XdndAware(ATOM) = "));

  testing_support::TempDir dir;
  testing_support::WriteFile(dir / "Kept 3.txt");
  EXPECT_TRUE(testing_support::DropOn(form.StaticTextUseNextTime, {dir / "Kept 3.txt"}).accepted);
  EXPECT_TRUE(testing_support::WaitUntil([] { return ReadGenericName() == "Kept"; }));
}

}  // namespace
