// The about box offscreen: its links and its close; the display step of start-up is tested with
// the gauge window's start.
#include "gauge/dialogs/Unit3.h"

#include <gtest/gtest.h>

#include <QDir>
#include <cstdlib>

#include "gauge/dialogs/Unit2.h"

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

// A group box's title stands on its frame's top line, and the controls that the design puts just
// under that line keep clear of it, in Setup as in the about box. SUITE_SHOTS_DIR, when set, gets
// a picture of each dialog.
TEST_F(AproposTest, GroupBoxTitlesStandOnTheFrameClearOfTheControls) {
  Start();
  Gauge().configure1click(nullptr);
  Gauge().aboutRamtide1click(nullptr);
  const std::pair<const char*, vcl::TCustomForm*> dialogs[] = {{"setup", ConfigForm},
                                                               {"about", Apropos}};
  int boxes = 0;
  for (const auto& [name, dialog] : dialogs) {
    ASSERT_TRUE(dialog->isVisible()) << name;
    for (const vcl::TGroupBox* box : dialog->findChildren<vcl::TGroupBox*>()) {
      ++boxes;
      const QRect title = box->TitleRect();
      ASSERT_FALSE(title.isEmpty()) << box->title().toStdString();
      // Wide enough for the whole title.
      EXPECT_GE(title.width(), box->fontMetrics().horizontalAdvance(box->title()))
          << box->title().toStdString();
      for (const QWidget* control : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EXPECT_FALSE(control->geometry().intersects(title))
            << name << ": " << box->title().toStdString() << " over "
            << control->metaObject()->className() << " at " << control->x() << ","
            << control->y();
    }
    if (const char* shots = std::getenv("SUITE_SHOTS_DIR")) {
      QDir().mkpath(shots);
      dialog->grab().save(QString("%1/%2.png").arg(shots, name));
    }
  }
  EXPECT_EQ(boxes, 5);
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
