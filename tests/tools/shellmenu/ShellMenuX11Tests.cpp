// The context-menu host as a file manager runs it on a real display: no terminal, so what it has
// to say shows in boxes, found on the X server by the process that owns them and their titles.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <set>
#include <string>
#include <vector>

#include "tests/support/QtTestEnv.h"
#include "tests/support/TestSupport.h"
#include "tests/support/X11Support.h"

namespace {

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing_support::AppEnvironment<QApplication>);

using testing_support::Output;

// The titles of the windows program shows until it ends, in order; each is answered with Return
// as soon as it is seen, as a user who reads it and presses OK.
std::vector<std::string> AnswerBoxesUntilItEnds(QProcess& program) {
  std::vector<std::string> titles;
  std::set<QString> seen;
  const QString pid = QString::number(program.processId());
  while (!program.waitForFinished(100) && titles.size() < 4) {
    const QStringList windows =
        QString::fromStdString(Output("xdotool", {"search", "--onlyvisible", "--pid", pid}))
            .split('\n', Qt::SkipEmptyParts);
    for (const QString& window : windows) {
      if (!seen.insert(window).second) continue;
      titles.push_back(QString::fromStdString(Output("xdotool", {"getwindowname", window}))
                           .trimmed()
                           .toStdString());
      Output("xdotool", {"windowactivate", "--sync", window, "key", "--clearmodifiers", "Return"});
    }
  }
  program.waitForFinished(30000);
  return titles;
}

class ShellMenuBoxesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(manager_.Running()) << "openbox did not take the display";
    const auto installed =
        testing_support::RunProgram(testing_support::ProgramPath("shellmenu"), {"--install"});
    ASSERT_EQ(installed.exit_code, 0) << installed.err;
  }

  testing_support::ScopedUserHome home_;
  testing_support::TempDir dir_;
  testing_support::WindowManager manager_;
};

// A file manager that hands over a name that is not UTF-8 with U+FFFD in its place names a file
// that is not there. The file operation's box says so; the summary that the command was not done
// for every file would only say it again, and goes to stderr alone.
TEST_F(ShellMenuBoxesTest, AFileThatIsNotThereIsToldInOneBox) {
  testing_support::WriteFile(dir_ / "Caf\xe9.png", "1");
  testing_support::WriteFile(dir_ / "y.png", "2");
  QProcess host;
  host.start(QString::fromStdString(testing_support::ProgramPath("shellmenu")),
             {"--invoke", "2", QString::fromStdString(dir_.str() + "/Caf\xef\xbf\xbd.png"),
              QString::fromStdString(dir_.str() + "/y.png")});
  ASSERT_TRUE(host.waitForStarted(10000));
  EXPECT_THAT(AnswerBoxesUntilItEnds(host), testing::ElementsAre("File Operation Errors"));
  EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(host.exitCode(), 1);
  const std::string errors = host.readAllStandardError().toStdString();
  EXPECT_EQ(errors, "shellmenu: the command was not done for every file\n");
  EXPECT_THAT(testing_support::ListFolder(dir_.str()),
              testing::ElementsAre("Caf\xe9.png", "New name 002.png"));
}

}  // namespace
