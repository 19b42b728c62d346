// The Ramtide program on a real X server with a window manager (openbox) and a panel with a
// notification area (tint2): where it puts its bar, how the bar is dragged and docked, its menu's
// commands, what the window manager is told, the single instance, a restart after Exit, and a panel
// that ends and comes back. Everything is done as a user would, with xdotool, and read back from
// the X server. A notification area over D-Bus is played by a watcher on a private session bus,
// which reads the icon's menu, tooltip and activation as a panel does.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "gauge/window/GaugeRules.h"
#include "platform/vcl/Registry.h"
#include "tests/gauge/GaugeRegistry.h"
#include "tests/support/GuiSupport.h"
#include "tests/support/QtTestEnv.h"
#include "tests/support/TestSupport.h"
#include "tests/support/X11Support.h"

namespace testing_support {

bool operator==(const ScreenRect& a, const ScreenRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
std::ostream& operator<<(std::ostream& out, const ScreenRect& r) {
  return out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}

}  // namespace testing_support

namespace {

using gauge_tests::Store;
using gauge_tests::Stored;

using testing_support::Output;
using testing_support::Panel;
using testing_support::ScreenRect;
using testing_support::WaitUntil;
using testing_support::WindowRect;

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing_support::AppEnvironment<QApplication>);

QString Id(unsigned long window) { return QString::number(window); }

// The top-level windows whose line in the window tree matches pattern (its first group the id).
std::vector<unsigned long> Windows(const QString& pattern) {
  std::vector<unsigned long> found;
  const QString tree = QString::fromStdString(Output("xwininfo", {"-root", "-tree"}));
  auto matches = QRegularExpression(pattern).globalMatch(tree);
  while (matches.hasNext()) found.push_back(matches.next().captured(1).toULong(nullptr, 16));
  return found;
}

bool Viewable(unsigned long window) {
  return Output("xwininfo", {"-id", Id(window)}).find("IsViewable") != std::string::npos;
}

// The bar: the window with the gauge's caption, when the X server shows it.
std::optional<unsigned long> Bar() {
  for (unsigned long window : Windows(R"((0x[0-9a-f]+) "Ramtide v1\.98")"))
    if (Viewable(window)) return window;
  return std::nullopt;
}

// The gauge icon, embedded in the panel's notification area.
std::optional<unsigned long> TrayIcon() {
  for (unsigned long window :
       Windows(R"((0x[0-9a-f]+) "Ramtide": \("Ramtide" "Ramtide"\)\s+\d\dx\d\d\+)"))
    if (Viewable(window)) return window;
  return std::nullopt;
}

std::string States(unsigned long window) {
  return Output("xprop", {"-id", Id(window), "_NET_WM_STATE"});
}

void Xdotool(const QStringList& args) { Output("xdotool", args); }

QStringList At(int x, int y) {
  return {"mousemove", "--sync", QString::number(x), QString::number(y)};
}

void DoubleClick(int x, int y) {
  Xdotool(At(x, y));
  Xdotool({"click", "--repeat", "2", "--delay", "60", "1"});
}

// Opens the gauge menu on the bar and picks an item by its access key.
void PickFromMenu(unsigned long bar, const char* key) {
  const ScreenRect r = WindowRect(bar);
  // A move to where the pointer is already keeps xdotool waiting for the motion that never comes.
  Xdotool(At(r.x + 1, r.y + 1));
  Xdotool(At(r.x + r.width / 2, r.y + r.height / 2));
  Xdotool({"click", "3"});
  testing_support::RunEventsFor(400);  // the menu opens and takes the keyboard
  Xdotool({"key", key});
}

class RamtideX11Test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    window_manager_ = new testing_support::WindowManager;
    panel_ = new Panel;
  }
  static void TearDownTestSuite() {
    delete panel_;
    delete window_manager_;
  }

  void SetUp() override {
    ASSERT_TRUE(window_manager_->Running());
    ASSERT_TRUE(panel_->Running());
    ASSERT_TRUE(WaitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    screen_ = {screen.width(), screen.height()};
    panel_top_ = WindowRect(panel_->Window()).y;
  }

  void TearDown() override {
    for (QProcess* copy : copies_) {
      copy->terminate();
      copy->waitForFinished(10000);
      delete copy;
    }
  }

  std::string PositionKey() const { return gauge::PositionSubkey(screen_.width, screen_.height); }
  void StorePosition(int x, int y) {
    Store(PositionKey(), "X", std::to_string(x));
    Store(PositionKey(), "Y", std::to_string(y));
  }

  // With errors_read, what the copy says on stderr is kept for the test to read.
  QProcess* StartCopy(bool errors_read = false) {
    auto* copy = new QProcess;
    copy->setProcessChannelMode(errors_read ? QProcess::SeparateChannels
                                            : QProcess::ForwardedErrorChannel);
    copy->start(QString::fromStdString(testing_support::ProgramPath("Ramtide")), {});
    copies_.push_back(copy);
    return copy;
  }
  // Starts the program and waits for its bar.
  unsigned long StartWithBar(bool errors_read = false) {
    StartCopy(errors_read);
    std::optional<unsigned long> bar;
    EXPECT_TRUE(WaitUntil([&] { return (bar = Bar()).has_value(); }, 20000));
    testing_support::RunEventsFor(300);  // placed and settled
    return bar.value_or(0);
  }

  testing_support::ScopedUserHome home_;
  gauge::ScreenSize screen_;
  int panel_top_ = 0;
  std::vector<QProcess*> copies_;
  static inline testing_support::WindowManager* window_manager_ = nullptr;
  static inline Panel* panel_ = nullptr;
};

TEST_F(RamtideX11Test, FirstStartShowsOnlyTheTrayIconWhoseDoubleClickShowsTheCentredBar) {
  StartCopy();
  std::optional<unsigned long> icon;
  ASSERT_TRUE(WaitUntil([&] { return (icon = TrayIcon()).has_value(); }, 20000));
  testing_support::RunEventsFor(500);
  EXPECT_FALSE(Bar().has_value());

  const ScreenRect r = WindowRect(*icon);
  DoubleClick(r.x + r.width / 2, r.y + r.height / 2);
  std::optional<unsigned long> bar;
  ASSERT_TRUE(WaitUntil([&] { return (bar = Bar()).has_value(); }, 10000));
  EXPECT_TRUE(WaitUntil(
      [&] {
        return WindowRect(*bar) ==
               ScreenRect{(screen_.width - 126) / 2, (screen_.height - 8) / 2, 126, 8};
      },
      5000))
      << WindowRect(*bar);
  // No taskbar button, and not in the pager either.
  const std::string states = States(*bar);
  EXPECT_NE(states.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << states;
  EXPECT_NE(states.find("_NET_WM_STATE_SKIP_PAGER"), std::string::npos) << states;
}

TEST_F(RamtideX11Test, StartupPullsTheBarBackFromTheRightEdge) {
  Store(gauge::kSettingsKey, "Showbar", 1);
  StorePosition(screen_.width - 128, 100);  // its right edge 2 pixels from the screen's
  const unsigned long bar = StartWithBar();
  EXPECT_TRUE(WaitUntil(
      [&] {
        return WindowRect(bar) == ScreenRect{screen_.width - 126, 100, 126, 8};
      },
      5000))
      << WindowRect(bar);
}

TEST_F(RamtideX11Test, StartupBringsBackABarStoredPastTheLeftOrTopEdge) {
  Store(gauge::kSettingsKey, "Showbar", 1);
  StorePosition(-5000, -5000);
  const unsigned long bar = StartWithBar();
  EXPECT_TRUE(WaitUntil([&] { return WindowRect(bar) == ScreenRect{0, 0, 126, 8}; }, 5000))
      << WindowRect(bar);
}

TEST_F(RamtideX11Test, ADragDocksAboveThePanelAndADoubleClickTurnsTheBar) {
  Store(gauge::kSettingsKey, "Showbar", 1);
  StorePosition(300, 400);
  const unsigned long bar = StartWithBar();
  ASSERT_EQ(WindowRect(bar), (ScreenRect{300, 400, 126, 8}));

  // Grab the bar 40 pixels from its left end and pull it to 6 pixels above where it docks.
  Xdotool(At(340, 404));
  Xdotool({"mousedown", "1"});
  const int docked_top = panel_top_ - 8;
  for (int step = 1; step <= 10; ++step)
    Xdotool(At(340 + step * 20, 404 + (docked_top - 6 - 400) * step / 10));
  Xdotool({"mouseup", "1"});
  EXPECT_TRUE(WaitUntil([&] { return WindowRect(bar).y == docked_top; }, 5000))
      << WindowRect(bar) << " panel top " << panel_top_;
  EXPECT_EQ(WindowRect(bar).x, 500);

  const ScreenRect docked = WindowRect(bar);
  DoubleClick(docked.x + 40, docked.y + 4);
  // Vertical, its left edge kept (left half of the screen), pulled up from the bottom edge.
  EXPECT_TRUE(WaitUntil(
      [&] {
        return WindowRect(bar) == ScreenRect{docked.x, screen_.height - 126, 8, 126};
      },
      5000))
      << WindowRect(bar);
}

TEST_F(RamtideX11Test, DefaultPositionIsBesideThePanelAndAlwaysOnTopReachesTheWindowManager) {
  Store(gauge::kSettingsKey, "Showbar", 1);
  StorePosition(200, 200);
  const unsigned long bar = StartWithBar();

  PickFromMenu(bar, "d");
  EXPECT_TRUE(WaitUntil(
      [&] {
        return WindowRect(bar) == ScreenRect{screen_.width - 126, panel_top_ - 8, 126, 8};
      },
      5000))
      << WindowRect(bar);

  PickFromMenu(bar, "a");
  EXPECT_TRUE(
      WaitUntil([&] { return States(bar).find("_NET_WM_STATE_ABOVE") != std::string::npos; }, 5000))
      << States(bar);
  PickFromMenu(bar, "a");
  EXPECT_TRUE(
      WaitUntil([&] { return States(bar).find("_NET_WM_STATE_ABOVE") == std::string::npos; }, 5000))
      << States(bar);
}

// A desktop gauge is on every workspace: the window manager is told so before the bar maps, and
// after a switch to another workspace the bar is still mapped there.
TEST_F(RamtideX11Test, TheBarShowsOnEveryWorkspace) {
  Store(gauge::kSettingsKey, "Showbar", 1);
  const unsigned long bar = StartWithBar();
  EXPECT_NE(Output("xprop", {"-id", Id(bar), "_NET_WM_DESKTOP"}).find("= 4294967295"),
            std::string::npos)
      << Output("xprop", {"-id", Id(bar), "_NET_WM_DESKTOP"});
  const auto on_desktop = [](int desktop) {
    return Output("xprop", {"-root", "_NET_CURRENT_DESKTOP"})
               .find("= " + std::to_string(desktop)) != std::string::npos;
  };
  Xdotool({"set_desktop", "1"});
  ASSERT_TRUE(WaitUntil([&] { return on_desktop(1); }, 5000));
  testing_support::RunEventsFor(300);  // the window manager unmaps what the workspace lacks
  EXPECT_TRUE(Viewable(bar));
  EXPECT_EQ(Bar(), bar);
  Xdotool({"set_desktop", "0"});
  ASSERT_TRUE(WaitUntil([&] { return on_desktop(0); }, 5000));
  EXPECT_TRUE(Viewable(bar));
}

// The bar moved by the window system, as an Alt+drag or the window manager's own rules move it:
// the place commands start from where it is, and Exit stores where it is, also when they are
// picked from the tray icon's menu, with no press on the bar.
TEST_F(RamtideX11Test, PlaceCommandsAndExitTakeThePlaceTheWindowManagerGaveTheBar) {
  Store(gauge::kSettingsKey, "Showbar", 3);
  StorePosition(300, 400);
  const unsigned long bar = StartWithBar();
  std::optional<unsigned long> icon;
  ASSERT_TRUE(WaitUntil([&] { return (icon = TrayIcon()).has_value(); }, 10000));
  const auto move_bar = [&](int x, int y) {
    Xdotool({"windowmove", "--sync", Id(bar), QString::number(x), QString::number(y)});
    return WaitUntil([&] { return WindowRect(bar).x == x && WindowRect(bar).y == y; }, 5000);
  };
  ASSERT_TRUE(move_bar(500, 250)) << WindowRect(bar);
  PickFromMenu(*icon, "p");
  Xdotool({"key", "l"});  // Place, Left
  EXPECT_TRUE(WaitUntil([&] { return WindowRect(bar) == ScreenRect{0, 250, 126, 8}; }, 5000))
      << WindowRect(bar);

  ASSERT_TRUE(move_bar(640, 300)) << WindowRect(bar);
  PickFromMenu(*icon, "e");
  ASSERT_TRUE(copies_.front()->waitForFinished(20000));
  EXPECT_EQ(Stored(PositionKey(), "X"), "640");
  EXPECT_EQ(Stored(PositionKey(), "Y"), "300");
}

// A dialog opened from the menu takes the keyboard: it is the active window, and what is typed at
// once reaches its first control (Setup's period, which its Ok then stores).
TEST_F(RamtideX11Test, ADialogOpenedFromTheMenuIsActiveWithItsFirstControlFocused) {
  Store(gauge::kSettingsKey, "Showbar", 1);
  StorePosition(300, 400);
  const unsigned long bar = StartWithBar();
  const auto active_title = [] {
    return QString::fromStdString(Output("xdotool", {"getactivewindow", "getwindowname"}))
        .trimmed();
  };
  struct Case {
    QStringList keys;  // in the gauge menu
    QString title;
  };
  const std::vector<Case> cases = {
      {{"i"}, "View Infos"},
      {{"o"}, "About Ramtide v1.98"},
      {{"s", "s", "Right", "c"}, "Select skin"},
      {{"s", "Return"}, "Setup"},
  };
  for (const Case& c : cases) {
    PickFromMenu(bar, c.keys.front().toUtf8().constData());
    for (qsizetype i = 1; i < c.keys.size(); ++i) Xdotool({"key", c.keys[i]});
    EXPECT_TRUE(WaitUntil([&] { return active_title() == c.title; }, 5000))
        << active_title().toStdString() << " for " << c.title.toStdString();
  }
  // Setup is active now: the digits go to its period.
  Xdotool({"key", "ctrl+a"});
  Xdotool({"type", "750"});
  Xdotool({"key", "alt+o"});
  EXPECT_TRUE(WaitUntil([] { return Stored(gauge::kSettingsKey, "Tim") == "750"; }, 5000))
      << Stored(gauge::kSettingsKey, "Tim");
}

// At a scale factor of 2 the panel is measured in the program's pixels as the bar is placed: the
// default position is beside the panel, and a drag docks above it. SUITE_SHOTS_DIR, when set,
// gets a picture of the bar beside the panel.
TEST_F(RamtideX11Test, AtScaleTwoTheBarMeetsThePanelWhereTheServerHasIt) {
  const testing_support::ScopedEnvironment scaled(
      std::vector<std::pair<const char*, const char*>>{{"QT_SCALE_FACTOR", "2"}});
  Store(gauge::kSettingsKey, "Showbar", 1);
  Store(gauge::PositionSubkey(screen_.width / 2, screen_.height / 2), "X", "100");
  Store(gauge::PositionSubkey(screen_.width / 2, screen_.height / 2), "Y", "100");
  const unsigned long bar = StartWithBar();
  ASSERT_EQ(WindowRect(bar), (ScreenRect{200, 200, 252, 16}));

  PickFromMenu(bar, "d");
  const ScreenRect beside{screen_.width - 252, panel_top_ - 16, 252, 16};
  EXPECT_TRUE(WaitUntil([&] { return WindowRect(bar) == beside; }, 5000)) << WindowRect(bar);
  if (const char* shots = std::getenv("SUITE_SHOTS_DIR"))
    Output("import", {"-window", "root", "-crop", "960x130+320+894",
                      QString("%1/bar-scale-2.png").arg(shots)});

  // Grabbed at its middle and pulled to 6 of its pixels above where it docks.
  Xdotool(At(beside.x + 40, beside.y + 8));
  Xdotool({"mousedown", "1"});
  for (int step = 1; step <= 10; ++step)
    Xdotool(At(beside.x + 40 - step * 40, beside.y + 8 - 12 * step / 10));
  Xdotool({"mouseup", "1"});
  EXPECT_TRUE(WaitUntil(
      [&] { return WindowRect(bar).y == beside.y && WindowRect(bar).x == beside.x - 400; }, 5000))
      << WindowRect(bar);
}

// With two monitors the rules act within the monitor the bar is on, against its edges and its
// panel (the panel is on the primary one), and a place that lies on no monitor any more comes
// back onto the primary one.
TEST_F(RamtideX11Test, WithTwoMonitorsTheBarKeepsToTheOneItIsOn) {
  const testing_support::Monitors monitors(
      {ScreenRect{0, 0, 800, screen_.height}, ScreenRect{800, 0, 480, screen_.height}});
  ASSERT_TRUE(monitors.Set());
  // Places are stored per resolution of the primary monitor.
  const std::string key = gauge::PositionSubkey(800, screen_.height);
  Store(gauge::kSettingsKey, "Showbar", 1);
  Store(key, "X", "900");
  Store(key, "Y", "300");
  unsigned long bar = StartWithBar();
  ASSERT_EQ(WindowRect(bar), (ScreenRect{900, 300, 126, 8}));

  PickFromMenu(bar, "p");
  Xdotool({"key", "r"});  // Place, Right: the right monitor's right edge
  EXPECT_TRUE(WaitUntil([&] { return WindowRect(bar).x == screen_.width - 126; }, 5000))
      << WindowRect(bar);
  PickFromMenu(bar, "d");  // no panel on this monitor: its top centre
  EXPECT_TRUE(WaitUntil(
      [&] { return WindowRect(bar) == ScreenRect{800 + (480 - 126) / 2, 0, 126, 8}; }, 5000))
      << WindowRect(bar);

  // A drag to 2 pixels right of the monitors' seam snaps to the right monitor's left edge.
  const ScreenRect at = WindowRect(bar);
  Xdotool(At(at.x + 40, at.y + 4));
  Xdotool({"mousedown", "1"});
  for (int step = 1; step <= 10; ++step)
    Xdotool(At(at.x + 40 - (at.x - 802) * step / 10, at.y + 4 + 30 * step));
  Xdotool({"mouseup", "1"});
  EXPECT_TRUE(WaitUntil([&] { return WindowRect(bar) == ScreenRect{800, 300, 126, 8}; }, 5000))
      << WindowRect(bar);

  // The layout changed: the stored place is on no monitor.
  PickFromMenu(bar, "e");
  ASSERT_TRUE(copies_.back()->waitForFinished(20000));
  Store(key, "X", "2000");
  Store(key, "Y", "300");
  bar = StartWithBar();
  EXPECT_TRUE(WaitUntil([&] { return WindowRect(bar) == ScreenRect{800 - 126, 300, 126, 8}; },
                        5000))
      << WindowRect(bar);
}

TEST_F(RamtideX11Test, ASecondCopyEndsAndRaisesTheFirst) {
  Store(gauge::kSettingsKey, "Showbar", 1);
  StorePosition(400, 300);
  const unsigned long bar = StartWithBar();

  // A window of ours over the bar.
  QWidget cover;
  cover.setWindowTitle("cover");
  cover.setGeometry(350, 250, 300, 200);
  ASSERT_TRUE(testing_support::ShowActive(&cover));
  const unsigned long cover_id = cover.winId();
  // Whether the bar is stacked above the cover (the panel has a layer of its own, above both).
  const auto bar_above_cover = [&] {
    const QString list =
        QString::fromStdString(Output("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"}));
    const qsizetype at_bar = list.indexOf(QString("0x%1").arg(bar, 0, 16));
    const qsizetype at_cover = list.indexOf(QString("0x%1").arg(cover_id, 0, 16));
    return at_bar >= 0 && at_cover >= 0 && at_bar > at_cover;
  };
  ASSERT_TRUE(WaitUntil([&] { return !bar_above_cover(); }, 5000));

  QProcess* second = StartCopy();
  ASSERT_TRUE(second->waitForFinished(20000));
  EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second->exitCode(), 0);
  EXPECT_TRUE(WaitUntil(bar_above_cover, 5000))
      << Output("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
  EXPECT_EQ(Windows(R"((0x[0-9a-f]+) "Ramtide v1\.98")").size(), 1u);
  EXPECT_EQ(copies_.front()->state(), QProcess::Running);
}

// Copies started together where the runtime folder cannot hold the single-instance marker: one
// runs, the others end.
TEST_F(RamtideX11Test, CopiesStartedTogetherWithoutARuntimeFolderLeaveOneRunning) {
  const testing_support::ScopedEnvironment no_runtime(
      std::vector<std::pair<const char*, const char*>>{{"XDG_RUNTIME_DIR", "/dev/null/rt"}});
  for (int i = 0; i < 8; ++i) StartCopy();
  const auto running = [&] {
    return std::count_if(copies_.begin(), copies_.end(),
                         [](QProcess* copy) { return copy->state() != QProcess::NotRunning; });
  };
  ASSERT_TRUE(WaitUntil([&] { return TrayIcon().has_value() && running() <= 1; }, 30000))
      << running() << " running";
  testing_support::RunEventsFor(1000);
  EXPECT_EQ(running(), 1);
  for (QProcess* copy : copies_)
    if (copy->state() == QProcess::NotRunning) EXPECT_EQ(copy->exitCode(), 0);
}

// Without a display the program says so and fails, rather than abort with a core dump.
TEST_F(RamtideX11Test, WithoutADisplayItSaysSoAndExitsWithOne) {
  const testing_support::ScopedEnvironment no_display(std::vector<std::pair<const char*, const char*>>{
      {"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}, {"QT_QPA_PLATFORM", nullptr}});
  QProcess* copy = StartCopy(true);
  ASSERT_TRUE(copy->waitForFinished(20000));
  EXPECT_EQ(copy->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(copy->exitCode(), 1);
  const std::string said = copy->readAllStandardError().toStdString();
  EXPECT_NE(said.find("Ramtide: there is no display"), std::string::npos) << said;
}

// The end of the session while start-up shows an error box ends the program normally, and the
// values start-up could not read stay as they are stored.
TEST_F(RamtideX11Test, TheSessionsEndDuringAStartupErrorBoxEndsItNormally) {
  Store(gauge::kSettingsKey, "Mode", "1");  // a string where a number belongs
  QProcess* copy = StartCopy();
  ASSERT_TRUE(WaitUntil(
      [] {
        for (unsigned long window :
             Windows(R"((0x[0-9a-f]+) "Ramtide": \("Ramtide" "Ramtide"\)\s+\d{3,}x\d+\+)"))
          if (Viewable(window)) return true;
        return false;
      },
      20000));
  copy->terminate();
  ASSERT_TRUE(copy->waitForFinished(20000));
  EXPECT_EQ(copy->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(copy->exitCode(), 0);
  EXPECT_EQ(Stored(gauge::kSettingsKey, "Mode"), "1");
}

// A damaged settings database is told once, on stderr and in a box, and left as it is; the
// program runs on its defaults.
TEST_F(RamtideX11Test, DamagedSettingsAreToldOnceAndLeftAsTheyAre) {
  const auto run = testing_support::RunWithDamagedSettings("Ramtide");
  EXPECT_TRUE(run.still_running);
  EXPECT_EQ(run.times_told, 1) << run.errors;
  EXPECT_TRUE(run.database_kept);
}

// The start-up entry reaches the session's autostart folder, and its command starts the gauge.
TEST_F(RamtideX11Test, TheStartupEntryStartsTheGaugeWithTheSession) {
  Store(gauge::kRunKey, gauge::kStartupValue, testing_support::ProgramPath("Ramtide"));
  const std::string autostart = home_.dir() / ".config/autostart";
  std::string exec;
  for (const std::string& name : testing_support::ListFolder(autostart)) {
    const QString entry = QString::fromStdString(testing_support::ReadFile(autostart + "/" + name));
    const auto line =
        QRegularExpression("^Exec=(.*)$", QRegularExpression::MultilineOption).match(entry);
    if (entry.contains("Ramtide") && line.hasMatch()) exec = line.captured(1).toStdString();
  }
  ASSERT_FALSE(exec.empty());
  QStringList command = QProcess::splitCommand(QString::fromStdString(exec));
  ASSERT_FALSE(command.isEmpty());
  auto* copy = new QProcess;
  copies_.push_back(copy);
  copy->start(command.takeFirst(), command);
  EXPECT_TRUE(WaitUntil([] { return TrayIcon().has_value(); }, 20000)) << exec;
}

TEST_F(RamtideX11Test, AKilledCopyNeverKeepsTheNextFromStarting) {
  Store(gauge::kSettingsKey, "Showbar", 1);
  StartWithBar();
  copies_.front()->kill();  // SIGKILL: its lock file and socket stay behind
  ASSERT_TRUE(copies_.front()->waitForFinished(10000));
  ASSERT_TRUE(WaitUntil([] { return !Bar().has_value(); }, 10000));
  EXPECT_NE(StartWithBar(), 0u);
  EXPECT_EQ(copies_.back()->state(), QProcess::Running);
}

// The window manager's close (Alt+F4 in openbox) and the end of the session (SIGTERM) both store
// the settings and end the program.
TEST_F(RamtideX11Test, TheWindowManagersCloseAndTheSessionsEndStoreTheSettings) {
  Store(gauge::kSettingsKey, "Showbar", 1);
  StorePosition(300, 200);
  unsigned long bar = StartWithBar();
  Xdotool(At(320, 204));
  Xdotool({"click", "1"});  // gives it the focus; a click drags nothing
  Xdotool({"key", "alt+F4"});
  ASSERT_TRUE(copies_.back()->waitForFinished(20000));
  EXPECT_EQ(copies_.back()->exitCode(), 0);
  EXPECT_EQ(Stored(gauge::kSettingsKey, "Mode"), "0");
  EXPECT_EQ(Stored(PositionKey(), "X"), "300");

  Store(gauge::kSettingsKey, "Mode", 1);
  bar = StartWithBar();
  ASSERT_EQ(WindowRect(bar).height, 126);
  Store(gauge::kSettingsKey, "Mode", 0);  // to see that the end of the session writes it again
  copies_.back()->terminate();
  ASSERT_TRUE(copies_.back()->waitForFinished(20000));
  EXPECT_EQ(copies_.back()->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(Stored(gauge::kSettingsKey, "Mode"), "1");
}

// The end of the session tries once to store the settings, however many windows the quit closes:
// with a database that cannot be written, the program says so once and ends.
TEST_F(RamtideX11Test, TheSessionsEndTriesOnceToStoreTheSettings) {
  Store(gauge::kSettingsKey, "Showbar", 1);
  StartWithBar(true);
  const std::string database = home_.dir() / ".local/share/brindlework/registry.db";
  ASSERT_EQ(chmod(database.c_str(), 0400), 0);
  copies_.back()->terminate();
  ASSERT_TRUE(copies_.back()->waitForFinished(20000));
  EXPECT_EQ(copies_.back()->exitStatus(), QProcess::NormalExit);
  const std::string said = copies_.back()->readAllStandardError().toStdString();
  std::size_t times = 0;
  for (std::size_t at = 0; (at = said.find("could not be stored", at)) != std::string::npos; ++at)
    ++times;
  EXPECT_EQ(times, 1u) << said;
  chmod(database.c_str(), 0600);
}

TEST_F(RamtideX11Test, ExitThenRestartRestoresPlaceOrientationSkinAndView) {
  Store(gauge::kSettingsKey, "Showbar", 1);
  Store(gauge::kSettingsKey, "Back", gauge::kCustomSkin);
  Store(gauge::kSettingsKey, "BackPath", "Ember");
  Store(gauge::kSettingsKey, "Free", 1);
  StorePosition(250, 300);
  const unsigned long bar = StartWithBar();
  ASSERT_EQ(WindowRect(bar), (ScreenRect{250, 300, 140, 18}));  // Ember's horizontal size
  DoubleClick(290, 305);
  ASSERT_TRUE(WaitUntil([&] { return WindowRect(bar).width == 18; }, 5000));
  const ScreenRect turned = WindowRect(bar);

  PickFromMenu(bar, "e");
  ASSERT_TRUE(copies_.front()->waitForFinished(20000));
  EXPECT_EQ(copies_.front()->exitCode(), 0);
  EXPECT_EQ(Stored(gauge::kSettingsKey, "Mode"), "1");
  EXPECT_EQ(Stored(gauge::kSettingsKey, "Back"), std::to_string(gauge::kCustomSkin));
  EXPECT_EQ(Stored(gauge::kSettingsKey, "Free"), "1");
  EXPECT_EQ(Stored(PositionKey(), "X"), std::to_string(turned.x));
  EXPECT_EQ(Stored(PositionKey(), "Y"), std::to_string(turned.y));

  const unsigned long again = StartWithBar();
  EXPECT_TRUE(WaitUntil([&] { return WindowRect(again) == turned; }, 5000))
      << WindowRect(again) << " was " << turned;
}

TEST_F(RamtideX11Test, TheBarsTooltipShowsWhileAnotherWindowIsActive) {
  Store(gauge::kSettingsKey, "Showbar", 1);
  Store(gauge::kSettingsKey, "BarHint", 1);
  Store(gauge::kSettingsKey, "Show", 1);
  StorePosition(300, 300);
  const unsigned long bar = StartWithBar();

  QWidget other;
  other.setWindowTitle("Another window");
  other.setGeometry(600, 500, 300, 200);
  ASSERT_TRUE(testing_support::ShowActive(&other));
  const QString other_id = QString::number(other.winId());
  ASSERT_TRUE(WaitUntil(
      [&] { return Output("xdotool", {"getactivewindow"}) == other_id.toStdString() + "\n"; },
      5000));

  // The tooltip: a window of the gauge's that the X server shows, typed as a tooltip.
  const auto tooltip_shown = [] {
    for (unsigned long window : Windows(R"((0x[0-9a-f]+) [^\n]*\("Ramtide" "Ramtide"\))"))
      if (Viewable(window) && Output("xprop", {"-id", Id(window), "_NET_WM_WINDOW_TYPE"})
                                      .find("_NET_WM_WINDOW_TYPE_TOOLTIP") != std::string::npos)
        return true;
    return false;
  };
  const ScreenRect r = WindowRect(bar);
  Xdotool(At(r.x + 30, r.y + r.height / 2));
  Xdotool(At(r.x + 40, r.y + r.height / 2));
  EXPECT_TRUE(WaitUntil(tooltip_shown, 5000));
}

TEST_F(RamtideX11Test, AnIconOnlyGaugeShowsItsBarWhileThePanelIsGone) {
  Store(gauge::kSettingsKey, "Showbar", 2);
  StartCopy();
  ASSERT_TRUE(WaitUntil([] { return TrayIcon().has_value(); }, 20000));
  testing_support::RunEventsFor(500);
  ASSERT_FALSE(Bar().has_value());

  // The panel ends: its icon goes with it, and the bar is the way to the program.
  delete panel_;
  panel_ = nullptr;
  EXPECT_TRUE(WaitUntil([] { return Bar().has_value(); }, 10000));

  // A panel starts: the icon is back, and the bar goes by the display mode.
  panel_ = new Panel;
  ASSERT_TRUE(panel_->Running());
  EXPECT_TRUE(WaitUntil([] { return TrayIcon().has_value(); }, 10000));
  EXPECT_TRUE(WaitUntil([] { return !Bar().has_value(); }, 10000));
}

// ---- A notification area over D-Bus ----

constexpr const char* kBusName = "ramtide-tray-test";

// A notification area's watcher, as a panel registers it on the session bus: it takes the icons
// that register and says that a host shows them.
class Watcher : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
  Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)

 public:
  QStringList RegisteredStatusNotifierItems() const { return items_; }
  bool IsStatusNotifierHostRegistered() const { return true; }
  int ProtocolVersion() const { return 0; }

 public slots:
  void RegisterStatusNotifierItem(const QString& item, const QDBusMessage& message) {
    // An item names its service, or only its path on the caller's connection.
    items_ << (item.startsWith('/') ? message.service() : item);
    emit StatusNotifierItemRegistered(items_.back());
  }
  void RegisterStatusNotifierHost(const QString&) {}

 signals:
  void StatusNotifierItemRegistered(const QString& item);
  void StatusNotifierItemUnregistered(const QString& item);
  void StatusNotifierHostRegistered();

 private:
  QStringList items_;
};

// One entry of an exported menu, as com.canonical.dbusmenu lays it out.
struct MenuEntry {
  int id = 0;
  QString label;  // without the access-key mark
  QString toggle_type;
  int toggle_state = -1;
  bool enabled = true;
  std::vector<MenuEntry> children;

  const MenuEntry* Find(const QString& text) const {
    if (label == text) return this;
    for (const MenuEntry& child : children)
      if (const MenuEntry* found = child.Find(text)) return found;
    return nullptr;
  }
};

MenuEntry ReadEntry(const QDBusArgument& argument) {
  MenuEntry entry;
  QVariantMap properties;
  argument.beginStructure();
  argument >> entry.id >> properties;
  argument.beginArray();
  while (!argument.atEnd()) {
    QDBusVariant child;
    argument >> child;
    entry.children.push_back(ReadEntry(child.variant().value<QDBusArgument>()));
  }
  argument.endArray();
  argument.endStructure();
  entry.label = properties.value("label").toString().remove('_');
  entry.toggle_type = properties.value("toggle-type").toString();
  if (properties.contains("toggle-state")) entry.toggle_state = properties.value("toggle-state").toInt();
  entry.enabled = properties.value("enabled", true).toBool();
  return entry;
}

class RamtideDBusTrayTest : public RamtideX11Test {
 protected:
  // A real panel instead of the test's watcher: xfce4-panel, whose notification area speaks both
  // protocols.
  virtual bool RealPanel() const { return false; }

  void SetUp() override {
    RamtideX11Test::SetUp();
    ASSERT_TRUE(session_bus_.Running());
    bus_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QString::fromStdString(session_bus_.Address()), kBusName));
    ASSERT_TRUE(bus_->isConnected());
    if (RealPanel()) {
      xfce_panel_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
      xfce_panel_.setStandardOutputFile(QProcess::nullDevice());
      xfce_panel_.start("xfce4-panel", {});
      ASSERT_TRUE(xfce_panel_.waitForStarted(10000));
      ASSERT_TRUE(WaitUntil(
          [&] {
            return WatcherProperty("IsStatusNotifierHostRegistered").toBool();
          },
          20000));
      return;
    }
    ASSERT_TRUE(bus_->registerObject("/StatusNotifierWatcher", &watcher_,
                                     QDBusConnection::ExportAllContents));
    ASSERT_TRUE(bus_->registerService("org.kde.StatusNotifierWatcher"));
  }
  void TearDown() override {
    RamtideX11Test::TearDown();
    if (xfce_panel_.state() != QProcess::NotRunning) {
      xfce_panel_.terminate();
      if (!xfce_panel_.waitForFinished(10000)) xfce_panel_.kill();
    }
    bus_.reset();
    QDBusConnection::disconnectFromBus(kBusName);
  }

  QVariant WatcherProperty(const char* name) {
    const QDBusMessage reply = Call("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                    "org.freedesktop.DBus.Properties", "Get",
                                    {"org.kde.StatusNotifierWatcher", name});
    return reply.arguments().value(0).value<QDBusVariant>().variant();
  }

  // Starts the program and waits for its icon to register; returns the icon's service.
  QString StartWithItem() {
    StartCopy();
    QString item;
    EXPECT_TRUE(WaitUntil(
        [&] {
          item = WatcherProperty("RegisteredStatusNotifierItems").toStringList().value(0);
          return !item.isEmpty();
        },
        20000));
    // A watcher may keep the item's path after its service.
    return item.section('/', 0, 0);
  }

  QDBusMessage Call(const QString& service, const QString& path, const QString& interface,
                    const QString& method, const QVariantList& args) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(args);
    return bus_->call(call, QDBus::BlockWithGui, 10000);
  }
  QVariant ItemProperty(const QString& item, const char* name) {
    const QDBusMessage reply =
        Call(item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
             {"org.kde.StatusNotifierItem", name});
    return reply.arguments().value(0).value<QDBusVariant>().variant();
  }
  // The icon's menu as a panel reads it, empty when the icon exports none.
  MenuEntry Menu(const QString& item) {
    const QString path = ItemProperty(item, "Menu").value<QDBusObjectPath>().path();
    if (path.isEmpty() || path == "/NO_DBUSMENU") return {};
    const QDBusMessage reply = Call(item, path, "com.canonical.dbusmenu", "GetLayout",
                                    {0, -1, QStringList()});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) return {};
    return ReadEntry(reply.arguments().at(1).value<QDBusArgument>());
  }
  void Choose(const QString& item, const MenuEntry& entry) {
    const QString path = ItemProperty(item, "Menu").value<QDBusObjectPath>().path();
    Call(item, path, "com.canonical.dbusmenu", "Event",
         {entry.id, "clicked", QVariant::fromValue(QDBusVariant(QString())), 0u});
  }
  // The title and text of the icon's tooltip.
  QString ToolTip(const QString& item) {
    const QDBusArgument tip = ItemProperty(item, "ToolTip").value<QDBusArgument>();
    QString icon, title, text;
    tip.beginStructure();
    tip >> icon;
    tip.beginArray();
    while (!tip.atEnd()) {
      int width = 0, height = 0;
      QByteArray pixels;
      tip.beginStructure();
      tip >> width >> height >> pixels;
      tip.endStructure();
    }
    tip.endArray();
    tip >> title >> text;
    tip.endStructure();
    return title + "|" + text;
  }

  testing_support::SessionBus session_bus_;
  std::unique_ptr<QDBusConnection> bus_;
  Watcher watcher_;
  QProcess xfce_panel_;
};

class RamtideXfcePanelTest : public RamtideDBusTrayTest {
 protected:
  bool RealPanel() const override { return true; }
};

TEST_F(RamtideDBusTrayTest, FirstStartIsReachableByActivatingTheIconWhichShowsItsReadout) {
  Store(gauge::kSettingsKey, "Hint", 1);
  Store(gauge::kSettingsKey, "Show", 1);
  const QString item = StartWithItem();
  ASSERT_FALSE(item.isEmpty());
  EXPECT_TRUE(WaitUntil([&] { return ToolTip(item).contains("% used"); }, 5000))
      << ToolTip(item).toStdString();
  testing_support::RunEventsFor(500);
  ASSERT_FALSE(Bar().has_value());

  // A left click on the icon, as the panel reports it: what a double-click does elsewhere.
  Call(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate", {0, 0});
  EXPECT_TRUE(WaitUntil([] { return Bar().has_value(); }, 10000));
}

TEST_F(RamtideDBusTrayTest, TheGaugeMenuGoesWithTheIconAndKeepsItsMarksCurrent) {
  const QString item = StartWithItem();
  ASSERT_FALSE(item.isEmpty());
  MenuEntry menu;
  ASSERT_TRUE(WaitUntil([&] { return (menu = Menu(item)).Find("Exit") != nullptr; }, 10000));
  for (const char* label : {"Always On Top", "Setup", "Infos", "Skins", "Default Position",
                            "Place", "Left", "Middle Y", "Mode", "About Ramtide"})
    EXPECT_NE(menu.Find(label), nullptr) << label;
  struct Mark {
    const char* label;
    const char* type;
    int state;
  };
  const auto marks_are = [&](std::initializer_list<Mark> marks) {
    menu = Menu(item);
    for (const Mark& mark : marks) {
      const MenuEntry* entry = menu.Find(mark.label);
      if (!entry || entry->toggle_state != mark.state ||
          (*mark.type && entry->toggle_type != mark.type))
        return false;
    }
    return true;
  };
  EXPECT_TRUE(marks_are({{"Standard", "radio", 1},
                         {"Custom", "radio", 0},
                         {"Horizontal", "radio", 1},
                         {"Vertical", "radio", 0}}));

  // Chosen on the panel, the commands run, and the menu shows what they changed.
  Choose(item, *menu.Find("Always On Top"));
  EXPECT_TRUE(WaitUntil([&] { return marks_are({{"Always On Top", "checkmark", 1}}); }, 5000));
  Choose(item, *menu.Find("Vertical"));
  EXPECT_TRUE(WaitUntil(
      [&] { return marks_are({{"Horizontal", "radio", 0}, {"Vertical", "radio", 1}}); }, 5000));
  Choose(item, *menu.Find("Always On Top"));
  EXPECT_TRUE(WaitUntil([&] {
    menu = Menu(item);
    const MenuEntry* entry = menu.Find("Always On Top");
    return entry && entry->toggle_state <= 0;
  }, 5000));
  // A command that opens a window opens it.
  Choose(item, *menu.Find("Infos"));
  EXPECT_TRUE(WaitUntil(
      [] {
        const auto windows = Windows(R"((0x[0-9a-f]+) "View Infos")");
        return std::any_of(windows.begin(), windows.end(), Viewable);
      },
      10000));
}

TEST_F(RamtideXfcePanelTest, OnXfcesPanelTheIconCarriesTheGaugeMenuAndItsClickShowsTheBar) {
  const QString item = StartWithItem();
  ASSERT_FALSE(item.isEmpty());
  MenuEntry menu;
  ASSERT_TRUE(WaitUntil([&] { return (menu = Menu(item)).Find("Exit") != nullptr; }, 10000));
  const MenuEntry* standard = menu.Find("Standard");
  ASSERT_NE(standard, nullptr);
  EXPECT_EQ(standard->toggle_type, "radio");
  EXPECT_EQ(standard->toggle_state, 1);
  testing_support::RunEventsFor(500);
  ASSERT_FALSE(Bar().has_value());
  Call(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate", {0, 0});
  EXPECT_TRUE(WaitUntil([] { return Bar().has_value(); }, 10000));
}

}  // namespace

#include "RamtideX11Tests.moc"
