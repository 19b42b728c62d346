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
  process_.start("openbox", {"--sm-disable", "--startup", QString::fromStdString("touch " + ready)});
  if (!process_.waitForStarted(10000)) return;
  running_ = WaitUntil([&] { return std::filesystem::exists(ready); }, 10000);
}

WindowManager::~WindowManager() {
  process_.terminate();
  process_.waitForFinished(10000);
}

}  // namespace testing_support
