#include "tests/support/X11Support.h"

#include <QRegularExpression>
#include <filesystem>

#include "tests/support/QtTestEnv.h"

namespace testing_support {
namespace {

QString Id(unsigned long window) { return QString::number(window); }

int Number(const QString& info, const char* label) {
  const auto match = QRegularExpression(QString(label) + R"(:\s*(-?\d+))").match(info);
  return match.hasMatch() ? match.captured(1).toInt() : -100000;
}

}  // namespace

std::string Output(const QString& program, const QStringList& args) {
  QProcess process;
  process.start(program, args);
  process.waitForFinished(30000);
  return process.readAllStandardOutput().toStdString();
}

ScreenRect WindowRect(unsigned long window) {
  const QString info = QString::fromStdString(Output("xwininfo", {"-id", Id(window)}));
  return {Number(info, "Absolute upper-left X"), Number(info, "Absolute upper-left Y"),
          Number(info, "Width"), Number(info, "Height")};
}

ScreenRect FrameRect(unsigned long window) {
  static const QRegularExpression kParent(R"(Parent window id: (0x[0-9a-f]+)(.*))");
  for (int depth = 0; depth < 16; ++depth) {
    const QString tree =
        QString::fromStdString(Output("xwininfo", {"-children", "-id", Id(window)}));
    const auto parent = kParent.match(tree);
    if (!parent.hasMatch() || parent.captured(2).contains("(the root window)")) break;
    window = parent.captured(1).toULong(nullptr, 16);
  }
  return WindowRect(window);
}

WindowManager::WindowManager() {
  // Openbox runs the start-up command once it is ready to manage windows; a window mapped before
  // then would stay unmanaged.
  const std::string ready = ready_dir_ / "ready";
  process_.start("openbox",
                 {"--sm-disable", "--startup", QString::fromStdString("touch " + ready)});
  if (!process_.waitForStarted(10000)) return;
  running_ = WaitUntil([&] { return std::filesystem::exists(ready); }, 10000);
}

WindowManager::~WindowManager() {
  process_.terminate();
  process_.waitForFinished(10000);
}

Panel::Panel() {
  // Our own look, whatever the machine's default: a plain bar with the task list, the
  // notification area and no clock, so that nothing in it changes between two pictures.
  const std::string config = config_dir_ / "tint2rc";
  WriteFile(config,
            "panel_items = TS\n"
            "panel_size = 100% " +
                std::to_string(kPanelHeight) +
                "\n"
                "panel_position = bottom center horizontal\n"
                "panel_layer = top\n"
                "panel_dock = 0\n"
                "strut_policy = follow_size\n"
                "wm_menu = 0\n"
                "rounded = 0\n"
                "border_width = 0\n"
                "background_color = #303030 100\n"
                "panel_background_id = 1\n"
                "taskbar_mode = single_desktop\n"
                "task_text = 1\n"
                "task_maximum_size = 140 24\n"
                "systray_padding = 4 3 4\n"
                "systray_icon_size = 22\n"
                "systray_sort = ascending\n");
  process_.start("tint2", {"-c", QString::fromStdString(config)});
  if (!process_.waitForStarted(10000)) return;
  // The panel is the window that tint2 names after itself.
  static const QRegularExpression kTint2(R"((0x[0-9a-f]+) "tint2": \("tint2")");
  running_ = WaitUntil(
      [&] {
        const auto match =
            kTint2.match(QString::fromStdString(Output("xwininfo", {"-root", "-tree"})));
        if (match.hasMatch()) window_ = match.captured(1).toULong(nullptr, 16);
        return match.hasMatch() && WindowRect(window_).height == kPanelHeight;
      },
      10000);
}

Panel::~Panel() {
  process_.terminate();
  process_.waitForFinished(10000);
}

ScreenRect Panel::Rect() const { return WindowRect(window_); }

}  // namespace testing_support
