// The rename dialog on a real X server: no caption is clipped and no two controls overlap on any
// page. With SUITE_SCREENSHOT_DIR set, each page is also saved there as a picture to look at.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <cstdlib>

#include "platform/registry/DesktopFileTypes.h"
#include "rename/dialog/ChangeIt.h"
#include "tests/support/GuiSupport.h"
#include "tests/support/QtTestEnv.h"
#include "tests/support/TestSupport.h"

namespace {

// Built before the tests run and owned by googletest; widgets need the application object to exist
// first.
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing_support::AppEnvironment<QApplication>);

// The leaf controls of page that the user sees.
std::vector<QWidget*> VisibleControls(QWidget* page) {
  std::vector<QWidget*> controls;
  for (QWidget* w : page->findChildren<QWidget*>()) {
    // Anything with child widgets is left out, since it covers its children by nature and would
    // count as an overlap. Group boxes are left out even when empty.
    if (!w->isVisible() || w->inherits("QGroupBox") || w->findChildren<QWidget*>().size() > 0)
      continue;
    // The viewport of a scroll area is a part of it, not a control of the page.
    if (w->parentWidget() && w->parentWidget()->inherits("QAbstractScrollArea")) continue;
    controls.push_back(w);
  }
  return controls;
}

std::string Describe(QWidget* w) {
  std::string caption;
  // At most one of the two casts succeeds. Other widgets keep an empty caption and are told apart
  // by class name alone.
  if (auto* label = qobject_cast<QLabel*>(w)) caption = label->text().toStdString();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) caption = button->text().toStdString();
  return w->metaObject()->className() + (" \"" + caption + "\"");
}

// Controls may have different parents, so their rectangles can be compared only in the window's
// coordinates.
QRect InWindow(QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

TEST(ChangeItLayout, CaptionsFitAndControlsDoNotOverlap) {
  testing_support::TempDir dir;
  testing_support::WriteFile(dir / "Holiday snapshot.jpg");
  FileList = std::make_unique<vcl::TStringList>(vcl::TStringList{dir / "Holiday snapshot.jpg"});
  TChangeItForm form;
  ASSERT_TRUE(testing_support::ShowActive(&form));
  // Null when the variable is not set, and then no picture is taken.
  const char* shots = std::getenv("SUITE_SCREENSHOT_DIR");

  for (vcl::TTabSheet* page : {form.TabSheetFileType, form.TabSheetFileNames, form.TabSheetAbout}) {
    form.PageControl->setCurrentWidget(page);
    form.PageControl->FocusActivePage();
    // Gives the page time to be shown and laid out; hidden controls would be passed over.
    QTest::qWait(50);
    SCOPED_TRACE(form.PageControl->tabText(form.PageControl->currentIndex()).toStdString());
    const auto controls = VisibleControls(page);
    // With no controls found, the loops below would check nothing and the test would pass.
    ASSERT_FALSE(controls.empty());
    for (QWidget* w : controls) {
      const std::string name = Describe(w);
      if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)) {
        EXPECT_GE(w->width(), w->sizeHint().width()) << name << " is clipped";
        EXPECT_GE(w->height(), w->minimumSizeHint().height()) << name << " is clipped";
      }
      EXPECT_TRUE(InWindow(page).contains(InWindow(w))) << name << " leaves its page";
      // Each pair is met twice, once from either side. Rectangles that merely touch do not
      // intersect.
      for (QWidget* other : controls) {
        if (other == w) continue;
        EXPECT_FALSE(InWindow(w).intersects(InWindow(other))) << name << " overlaps " << Describe(other);
      }
    }
    if (shots) {
      const QString file =
          QString("%1/changeit-page%2.png").arg(shots).arg(form.PageControl->currentIndex());
      // Grabs the whole screen and cuts out the form with its title bar and 8 pixels around it, so
      // the page at index 0 is saved as changeit-page0.png.
      form.screen()->grabWindow(0).copy(form.frameGeometry().adjusted(-8, -8, 8, 8)).save(file);
    }
  }
}

}  // namespace
