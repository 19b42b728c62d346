// The about window: its links open mail and web through the desktop's handler and turn purple for
// as long as the instance lives; every instance ends with its own closing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "rename/standalone/About.h"
#include "rename/standalone/StandAlone.h"
#include "tests/support/GuiSupport.h"
#include "tests/support/QtTestEnv.h"
#include "tests/support/RecordingLauncher.h"
#include "tests/support/TestSupport.h"

namespace {

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing_support::AppEnvironment<QApplication>);

using ::testing::ElementsAre;

const QColor kBlue(0, 0, 255);
const QColor kPurple(128, 0, 128);

// Opens the about window from the drop window's menu item, runs use on it while it is up, and
// returns once it has closed.
QPointer<TAboutForm> OpenAbout(TStandAloneForm& form, std::function<void(TAboutForm&)> use) {
  QPointer<TAboutForm> shown;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* about = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!about || !about->isVisible()) return;
    poll.stop();
    shown = static_cast<TAboutForm*>(about);
    use(*shown);
  });
  poll.start(10);
  form.MenuItemAbout->Click();
  return shown;
}

TEST(AboutTest, LinksOpenMailAndWebAndTheNextWindowStartsBlue) {
  testing_support::ScopedUserHome home;
  testing_support::RecordingLauncher launcher;
  TStandAloneForm form;
  ASSERT_TRUE(testing_support::ShowActive(&form));

  QPointer<TAboutForm> first = OpenAbout(form, [](TAboutForm& about) {
    EXPECT_EQ(about.windowTitle(), "About Quillon");
    EXPECT_EQ(about.size(), QSize(295, 302));
    EXPECT_EQ(about.LabelQuillon->Caption(), "Quillon");
    EXPECT_TRUE(about.LabelQuillon->font().bold());
    EXPECT_EQ(about.Label13->Caption(), "Version 1.0");
    EXPECT_EQ(about.Label12->Caption(), "Quillon is freeware");
    EXPECT_EQ(about.LabelQuillonEmail->toolTip(), "mailto:" + about.LabelQuillonEmail->text());
    EXPECT_EQ(about.Label11->toolTip(), "http://" + about.Label11->text());
    for (auto* link : {about.LabelQuillonEmail, about.Label9, about.Label11}) {
      EXPECT_TRUE(link->font().underline() && link->font().bold());
      EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
      EXPECT_EQ(link->palette().color(QPalette::WindowText), kBlue);
      QTest::mouseClick(link, Qt::LeftButton);
      EXPECT_EQ(link->palette().color(QPalette::WindowText), kPurple);
    }
    // A label that is no link opens nothing.
    about.LabelInternetClick(about.Label7);
    about.ButtonOK->click();
  });
  EXPECT_THAT(launcher.urls, ElementsAre("mailto:quillon@brindlework.example",
                                         "mailto:info@brindlework.example",
                                         "http://www.brindlework.example"));
  // The window destroyed itself once closed.
  EXPECT_TRUE(testing_support::WaitUntil([&] { return first.isNull(); }));

  QPointer<TAboutForm> second = OpenAbout(form, [](TAboutForm& about) {
    for (auto* link : {about.LabelQuillonEmail, about.Label9, about.Label11})
      EXPECT_EQ(link->palette().color(QPalette::WindowText), kBlue);
    // Enter presses the default button.
    QTest::keyClick(&about, Qt::Key_Return);
  });
  EXPECT_TRUE(testing_support::WaitUntil([&] { return second.isNull(); }));
  EXPECT_EQ(launcher.urls.size(), 3u);
}

}  // namespace
