// The class library's behaviours that the forms rely on, driven as a user drives them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <filesystem>

#include "platform/registry/DatabasePath.h"
#include "platform/registry/WinReg.h"
#include "platform/system/HandleException.h"
#include "platform/text/Utf8.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl_forms/ComCtrls.h"
#include "platform/vcl_forms/Dialogs.h"
#include "platform/vcl_forms/Graphics.h"
#include "platform/vcl_forms/StdCtrls.h"
#include "tests/support/GuiSupport.h"
#include "tests/support/QtTestEnv.h"
#include "tests/support/TestSupport.h"

namespace {

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing_support::AppEnvironment<QApplication>);

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

using ControlsTest = ::testing::Test;

TEST_F(ControlsTest, ClickHandlersRunForChangesMadeInCode) {
  QWidget panel;
  vcl::TCheckBox box("box", &panel);
  vcl::TRadioButton first("first", &panel), second("second", &panel);
  std::vector<std::string> clicks;
  box.OnClick = [&](QObject*) { clicks.push_back(box.Checked() ? "box on" : "box off"); };
  first.OnClick = [&](QObject*) { clicks.push_back("first"); };
  second.OnClick = [&](QObject*) { clicks.push_back("second"); };

  box.SetChecked(true);
  box.SetChecked(true);  // no change, no click
  box.SetChecked(false);
  first.SetChecked(true);
  second.SetChecked(true);  // unchecks first, which is no click of first
  EXPECT_THAT(clicks, ElementsAre("box on", "box off", "first", "second"));

  // A radio button unchecked in code is unchecked, a change that clicks it, and no other button
  // gets checked; a click still checks it again.
  second.SetChecked(false);
  EXPECT_FALSE(second.Checked());
  EXPECT_FALSE(first.Checked());
  second.click();
  EXPECT_TRUE(second.Checked());
  first.SetChecked(true);
  EXPECT_FALSE(second.Checked()) << "the buttons still exclude each other";
  EXPECT_THAT(clicks,
              ElementsAre("box on", "box off", "first", "second", "second", "second", "first"));
}

TEST_F(ControlsTest, EditTracksUserChangesAndFiltersTypedKeys) {
  QDialog dialog;
  auto* edit = new vcl::TEdit(&dialog);
  auto* ok = new QPushButton("OK", &dialog);
  ok->setDefault(true);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(edit);
  layout->addWidget(ok);
  int changes = 0, presses = 0;
  edit->OnChange = [&](QObject*) { ++changes; };
  edit->OnKeyPress = [](QObject*, char32_t& key) {
    if (key == U':') key = 0;
  };
  QObject::connect(ok, &QPushButton::clicked, [&] { ++presses; });
  ASSERT_TRUE(testing_support::ShowActive(&dialog));
  edit->setFocus();

  edit->SetText("code");
  EXPECT_FALSE(edit->Modified());
  QTest::keyClicks(edit, "a:b");
  EXPECT_EQ(edit->Text(), "codeab");
  EXPECT_TRUE(edit->Modified());
  EXPECT_EQ(changes, 3);  // the text set in code, then a and b
  edit->SetText("again");
  EXPECT_FALSE(edit->Modified());

  // Pasted text is not typed, so it is not filtered.
  QApplication::clipboard()->setText("x:y");
  edit->clear();
  edit->paste();
  EXPECT_EQ(edit->Text(), "x:y");

  // Enter in the edit box presses the default button.
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(presses, 1);
}

TEST_F(ControlsTest, ListViewReportsTheLostRowBeforeTheGainedRowAndSortsByCase) {
  vcl::TListView list(nullptr);
  list.resize(300, 200);
  list.BeginUpdate();
  for (const char* caption : {"beta", "Alpha", "alpha", "Beta"}) list.Add(caption);
  list.EndUpdate();
  list.AlphaSort();
  // In the order of the user's locale with regard to case (whatever that locale makes of case).
  for (int i = 1; i < list.Count(); ++i)
    EXPECT_LT(text::CompareStrLocale(list.Caption(i - 1), list.Caption(i)), 0) << i;

  ASSERT_TRUE(testing_support::ShowActive(&list));
  std::vector<std::pair<int, bool>> changes;
  list.OnChange = [&](QObject*, int row) { changes.emplace_back(row, list.Selected(row)); };
  const auto click = [&](int row) {
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualItemRect(list.topLevelItem(row)).center());
  };
  click(1);
  click(3);
  EXPECT_THAT(changes, ElementsAre(std::pair(1, true), std::pair(1, false), std::pair(3, true)));
  EXPECT_EQ(list.SelectedRow(), 3);

  // A handler may select the reported row again, as the rename dialog's does: the row that the
  // user picked is reported last and so ends up selected.
  std::vector<int> reported;
  list.OnChange = [&](QObject*, int row) {
    reported.push_back(row);
    auto handler = std::move(list.OnChange);
    list.SetSelected(row, true);
    list.OnChange = std::move(handler);
  };
  click(0);
  EXPECT_THAT(reported, ElementsAre(3, 0));
  EXPECT_EQ(list.SelectedRow(), 0);
}

TEST_F(ControlsTest, PageEnterFollowsTheFocusIntoThePage) {
  QDialog dialog;
  auto* pages = new vcl::TPageControl(&dialog);
  auto* one = new vcl::TTabSheet(pages, "One");
  auto* two = new vcl::TTabSheet(pages, "Two");
  auto* about = new vcl::TTabSheet(pages, "About");
  auto* edit_one = new QLineEdit(one);
  auto* edit_two = new QLineEdit(two);
  (new QVBoxLayout(&dialog))->addWidget(pages);
  std::vector<std::string> events;
  one->OnEnter = [&](QObject*) { events.push_back("enter one"); };
  two->OnEnter = [&](QObject*) { events.push_back("enter two"); };
  pages->OnChange = [&](QObject*) { events.push_back("change"); };

  pages->SetActivePage(two);  // in code: no OnChange
  one->SetTabVisible(false);
  EXPECT_FALSE(one->TabVisible());
  EXPECT_TRUE(about->TabVisible());
  ASSERT_TRUE(testing_support::ShowActive(&dialog));
  pages->FocusActivePage();
  EXPECT_TRUE(edit_two->hasFocus());

  // Another window taking the focus and giving it back enters nothing.
  QWidget other;
  ASSERT_TRUE(testing_support::ShowActive(&other));
  ASSERT_TRUE(testing_support::ShowActive(&dialog));
  EXPECT_TRUE(edit_two->hasFocus());

  one->SetTabVisible(true);
  QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(0).center());
  EXPECT_EQ(pages->ActivePage(), one);
  EXPECT_TRUE(edit_one->hasFocus());
  // The page is entered as the focus moves in; the order against OnChange is Qt's.
  EXPECT_THAT(events, ElementsAre("enter two", _, _));
  EXPECT_THAT(std::vector(events.begin() + 1, events.end()),
              UnorderedElementsAre("change", "enter one"));
}

TEST_F(ControlsTest, AnExceptionEndsOnlyItsHandlerAndShowsInTheErrorBox) {
  std::vector<std::string> shown;
  vcl::ScopedMessageRecorder recorder([&](const std::string& text) { shown.push_back(text); });
  const auto previous = vcl::SetExceptionHandler(vcl::ShowException);
  QWidget panel;
  vcl::TCheckBox box("box", &panel);
  vcl::TEdit edit(&panel);
  box.OnClick = [](QObject*) { throw vcl::Exception("'x' is not a valid integer value"); };
  edit.OnKeyPress = [](QObject*, char32_t& key) {
    if (key == U'!') throw std::runtime_error("no exclamations");
  };

  box.SetChecked(true);
  EXPECT_TRUE(box.Checked());
  QTest::keyClicks(&edit, "a!b");
  EXPECT_EQ(edit.Text(), "ab");  // the failing keystroke is discarded, the others go on
  vcl::ShowMessage("one\rtwo");
  EXPECT_THAT(shown,
              ElementsAre("'x' is not a valid integer value", "no exclamations", "one\rtwo"));
  vcl::SetExceptionHandler(previous);
}

// A damaged settings database shows in one box, once the event loop runs, however many reads find
// it so; the program goes on without it.
TEST_F(ControlsTest, DamagedSettingsShowInOneBoxOnceTheLoopRuns) {
  testing_support::ScopedUserHome home;
  const std::string database = registry::DatabasePath();
  std::filesystem::create_directories(std::filesystem::path(database).parent_path());
  testing_support::WriteFile(database, std::string(8192, '\x5a'));
  std::vector<std::string> shown;
  vcl::ScopedMessageRecorder recorder([&](const std::string& text) { shown.push_back(text); });
  vcl::TellDamagedSettings();

  for (int i = 0; i < 3; ++i) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), ERROR_BADDB);
  }
  EXPECT_THAT(shown, ElementsAre()) << "no window while a form may be half built";
  QCoreApplication::processEvents();
  EXPECT_THAT(shown, ElementsAre(registry::DamagedDatabaseMessage(database)));
  registry::OnDamagedDatabase(registry::PrintDamagedDatabaseNotice);
}

TEST_F(ControlsTest, WindowsFontNamesMapToInstalledFamilies) {
  // With any sans-serif family installed the forms' names stand in the screen's list and resolve
  // to a family the font system has.
  const auto& fonts = vcl::ScreenFonts();
  if (fonts.IndexOf("Tahoma") >= 0) {
    const QFont font = vcl::MakeFont("Tahoma", 8, true);
    EXPECT_NE(font.family(), "Tahoma");
    EXPECT_GE(QFontDatabase::families().indexOf(font.family()), 0);
    EXPECT_TRUE(font.bold());
  }
  EXPECT_EQ(vcl::MakeFont("No Such Family", 8).family(), "No Such Family");
}

}  // namespace
