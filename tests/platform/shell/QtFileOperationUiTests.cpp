/*
 * Drives the Qt dialogs of the file operation UI with no person at the screen. The fixture owns
 * one QApplication for its tests, and BoxAnswerer clicks the message boxes from a timer while the
 * call under test waits for its answer. The tests cover when InstallQtUi declines, how buttons map
 * to answers, how errors are gathered until the batch ends, and when the progress dialog shows and
 * cancels. The test without an application has to come before the fixture creates one.
 */
#include "platform/shell_qt/QtFileOperationUi.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>
#include <functional>

#include "tests/support/TestSupport.h"

namespace {

using shell::Answer;

// Runs first, before any test of this program makes the application.
TEST(InstallQtUi, InstallsNothingWithoutAnApplication) {
  auto scripted = std::make_shared<shell::ScriptedUi>();
  auto previous = shell::SetUi(scripted);
  EXPECT_FALSE(shell::InstallQtUi());
  EXPECT_EQ(&shell::CurrentUi(), scripted.get());
  // The current UI is shared by the whole program, so the former one is put back for later tests.
  shell::SetUi(previous);
}

class QtUiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QApplication keeps a reference to argc and uses argv for its whole life, so these must
    // outlive this function.
    static int argc = 1;
    static char name[] = "qt_ui_tests";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }

  // While the object lives, every message box that shows is handed to answer (which must close
  // it) and counted.
  class BoxAnswerer {
   public:
    explicit BoxAnswerer(std::function<void(QMessageBox*)> answer) : answer_(std::move(answer)) {
      // A modal box runs its own event loop inside the call under test, and the timer still fires
      // there. That is how the box gets answered although the test itself is blocked.
      QObject::connect(&timer_, &QTimer::timeout, [this] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
          auto* box = qobject_cast<QMessageBox*>(widget);
          if (box && box->isVisible()) {
            ++count;
            answer_(box);
          }
        }
      });
      timer_.start(5);
    }
    // Counts sightings rather than distinct boxes: one that answer leaves open is found again at
    // the next tick and counted again.
    int count = 0;

   private:
    std::function<void(QMessageBox*)> answer_;
    QTimer timer_;
  };

  static QApplication* app_;
};
QApplication* QtUiTest::app_ = nullptr;

TEST_F(QtUiTest, InstallsNothingOnAnOffscreenPlatform) {
  // An offscreen platform is a precondition here: on another one the refusal below would not be
  // put to the test.
  ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
  auto scripted = std::make_shared<shell::ScriptedUi>();
  auto previous = shell::SetUi(scripted);
  EXPECT_FALSE(shell::InstallQtUi());
  EXPECT_EQ(&shell::CurrentUi(), scripted.get());
  shell::SetUi(previous);
}

TEST_F(QtUiTest, ReplaceQuestionNamesBothFilesAndMapsEveryButton) {
  testing_support::TempDir dir;
  testing_support::WriteFile(dir / "a.txt", "new");
  testing_support::WriteFile(dir / "b.txt", "old content");
  const std::pair<QMessageBox::StandardButton, Answer> cases[] = {
      {QMessageBox::Yes, Answer::Yes},
      {QMessageBox::YesToAll, Answer::YesToAll},
      {QMessageBox::No, Answer::No},
      {QMessageBox::Cancel, Answer::Cancel},
  };
  shell::QtFileOperationUi ui;
  for (const auto& [button, expected] : cases) {
    QString title, text, details;
    // The init-capture makes a copy under the same name, since C++17 lambdas cannot capture a
    // structured binding directly.
    BoxAnswerer answerer([&, button = button](QMessageBox* box) {
      title = box->windowTitle();
      text = box->text();
      details = box->informativeText();
      box->button(button)->click();
    });
    EXPECT_EQ(ui.ConfirmReplace(dir / "a.txt", dir / "b.txt"), expected);
    EXPECT_EQ(answerer.count, 1);
    EXPECT_EQ(title, "Confirm File Replace");
    EXPECT_TRUE(text.contains("“b.txt”")) << text.toStdString();
    // One "modified" for each of the two files, so both must be described.
    EXPECT_EQ(details.count("modified"), 2) << details.toStdString();
    EXPECT_TRUE(details.contains(QString::fromStdString(dir / "a.txt"))) << details.toStdString();
  }
}

TEST_F(QtUiTest, MakeFolderQuestion) {
  shell::QtFileOperationUi ui;
  QString text;
  BoxAnswerer answerer([&](QMessageBox* box) {
    text = box->text();
    box->button(QMessageBox::No)->click();
  });
  EXPECT_EQ(ui.ConfirmMakeDir("/x/New folder"), Answer::No);
  EXPECT_EQ(text, "The folder “/x/New folder” does not exist. Do you want to create it?");
}

TEST_F(QtUiTest, ErrorsAreShownOnceAtTheEndOfTheBatch) {
  shell::QtFileOperationUi ui;
  QString text, details;
  BoxAnswerer answerer([&](QMessageBox* box) {
    text = box->text();
    details = box->detailedText();
    box->button(QMessageBox::Ok)->click();
  });
  // Every target name holds a newline, so a name written out raw would split its line in the
  // details.
  for (int i = 0; i < 12; ++i)
    ui.ReportError("/x/file" + std::to_string(i), "/x/target\n" + std::to_string(i),
                   "Access is denied.");
  EXPECT_EQ(answerer.count, 0) << "an error was shown before the end of the batch";
  ui.EndBatch();
  EXPECT_EQ(answerer.count, 1);
  EXPECT_TRUE(text.contains("12")) << text.toStdString();
  EXPECT_EQ(details.split('\n').size(), 12)
      << "one line per failed pair, a newline in a name included";
  // The newline appears as the four characters \x0a, followed by the 11 of the last target.
  EXPECT_TRUE(details.contains("/x/target\\x0a11")) << details.toStdString();
  // A second end with nothing reported in between must stay silent, which shows that the first one
  // emptied the list.
  ui.EndBatch();
  EXPECT_EQ(answerer.count, 1) << "the same errors were shown twice";
}

// Finds the dialog through the application's top-level widgets, since the UI object is not asked
// for it. Returns null when none is visible.
QProgressDialog* VisibleProgress() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* progress = qobject_cast<QProgressDialog*>(widget); progress && progress->isVisible())
      return progress;
  return nullptr;
}

TEST_F(QtUiTest, ProgressShowsOnlyForALongBatchAndItsCancelStopsIt) {
  {
    shell::QtFileOperationUi quick;  // a batch far shorter than a second
    quick.Begin(1000);
    // Uses the default delays, so the steps must finish before the dialog is due; a very slow run
    // could make it appear.
    for (std::size_t i = 1; i <= 1000; ++i) ASSERT_TRUE(quick.Step(i, "/x/file"));
    EXPECT_EQ(VisibleProgress(), nullptr);
    quick.End();
  }
  // With both delays at zero the first step must already show the dialog and update it, so the
  // test need not wait.
  shell::QtFileOperationUi slow(/*show_after_ms=*/0, /*update_every_ms=*/0);
  slow.Begin(10);
  ASSERT_TRUE(slow.Step(1, "/x/first file"));
  QProgressDialog* progress = VisibleProgress();
  ASSERT_NE(progress, nullptr);
  EXPECT_TRUE(progress->labelText().startsWith("Moving files..."))
      << progress->labelText().toStdString();
  EXPECT_EQ(progress->value(), 1);
  // Cancelling only marks the dialog as cancelled; the caller learns of it when the next Step
  // returns false.
  progress->cancel();
  EXPECT_FALSE(slow.Step(2, "/x/second file"));
  slow.End();
  EXPECT_EQ(VisibleProgress(), nullptr);
}

}  // namespace
