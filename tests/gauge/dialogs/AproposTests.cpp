// The about box offscreen: its links and its close; the display step of start-up is tested with
// the gauge window's start.
#include "gauge/dialogs/Unit3.h"

#include <gtest/gtest.h>

#include "tests/gauge/dialogs/DialogFixture.h"

namespace {

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing_support::AppEnvironment<QApplication>);

using AproposTest = dialog_tests::GaugeDialogTest;

TEST_F(AproposTest, ShowsAWebAndAMailLinkAndOkHidesIt) {
  Start();
  Gauge().aboutRamtide1click(nullptr);
  ASSERT_TRUE(Apropos->isVisible());
  EXPECT_EQ(Apropos->windowTitle(), "About Ramtide v1.98");
  EXPECT_EQ(Apropos->URLLabel1->Target(), "http:\\\\www.example.org");
  EXPECT_EQ(Apropos->URLLabel2->Target(), "mailto:info@example.org");
  EXPECT_EQ(Apropos->Button1->text(), "&Ok");
  // Every caption is shown whole, inside the group, whatever font stands in for the form's.
  for (const QLabel* label : std::initializer_list<const QLabel*>{
           Apropos->Label1, Apropos->Label2, Apropos->URLLabel1, Apropos->URLLabel2}) {
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
        << label->text().toStdString();
    EXPECT_LE(label->geometry().right(), Apropos->GroupBox1->width())
        << label->text().toStdString();
  }
  Apropos->Button1->click();
  EXPECT_FALSE(Apropos->isVisible());
}

TEST_F(AproposTest, TheDisplayStepAppliesTheStoredDisplayMode) {
  const struct {
    int showbar;
    bool bar, tray;
  } cases[] = {{1, true, false}, {2, false, true}, {3, true, true}};
  for (const auto& c : cases) {
    Setting("Showbar", c.showbar);
    Start();
    EXPECT_EQ(Gauge().isVisible(), c.bar) << c.showbar;
    EXPECT_EQ(area_.shown, c.tray) << c.showbar;
    DestroyRamtideForms();
  }
}

}  // namespace
