// The tray icon in a real notification area: a tray host on a real X server. Skipped where no tray
// host is installed. Set SUITE_TRAY_SCREENSHOT to a PNG path to keep a picture of the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QWidget>

#include "gauge/components/WTaskBar.h"
#include "platform/graphics/Icon.h"
#include "tests/support/QtTestEnv.h"
#include "tests/support/TestSupport.h"

namespace {

using testing_support::WaitUntil;

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing_support::AppEnvironment<QApplication>);

// A gauge-like picture: a column filled to two thirds.
std::string WriteGaugePicture(const testing_support::TempDir& dir) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.fillRect(4, 1, 8, 14, Qt::white);
  // The outline takes rows 1 and 14, which leaves 12 rows inside. Filling rows 6 to 13 colours 8
  // of them, the two thirds.
  painter.fillRect(5, 6, 6, 8, QColor(0, 160, 0));
  painter.setPen(Qt::black);
  // With a pen one pixel wide, drawRect covers one pixel more each way than its size says, so 7 by
  // 13 frames the 8 by 14 area filled above.
  painter.drawRect(4, 1, 7, 13);
  painter.end();
  const std::string path = dir / "gauge.png";
  image.save(QString::fromStdString(path));
  return path;
}

// Finds the widget Qt uses for a tray icon by its class name, as the class is private to Qt. Gives
// null while no such widget exists.
QWidget* TrayWidget() {
  for (QWidget* widget : QApplication::allWidgets())
    if (QByteArray(widget->metaObject()->className()) == "QSystemTrayIconSys") return widget;
  return nullptr;
}

TEST(TrayHostTest, TheIconSitsInTheNotificationAreaAndAnswersClicks) {
  const QString host = QStandardPaths::findExecutable("trayer");
  if (host.isEmpty()) GTEST_SKIP() << "no tray host (trayer) installed";
  QProcess tray_host;
  tray_host.start(host, {"--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                         "32", "--transparent", "false", "--SetDockType", "true"});
  ASSERT_TRUE(tray_host.waitForStarted());
  // A started process need not have claimed the tray yet, so the test waits for that before it
  // shows the icon.
  ASSERT_TRUE(WaitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));

  testing_support::TempDir dir;
  vcl::TIcon icon;
  icon.SetHandle(graphics::CreateThemeIcon(WriteGaugePicture(dir)));
  QWidget form;
  TWinTaskbar tray(&form);
  int clicks = 0;
  tray.SetOnClick([&](QObject*) { ++clicks; });
  tray.SetIcon(&icon);
  tray.SetHint("Ramtide v1.98");
  tray.SetShowIcon(true);

  const auto trays = qApp->findChildren<QSystemTrayIcon*>(Qt::FindDirectChildrenOnly);
  ASSERT_EQ(trays.size(), 1);
  // The geometry becomes valid only once the icon has a place on the screen, which the host
  // settles in its own time.
  ASSERT_TRUE(WaitUntil([&] { return trays[0]->geometry().isValid(); }));
  EXPECT_EQ(trays[0]->toolTip(), "Ramtide v1.98");
  testing_support::RunEventsFor(500);  // let the host draw
  if (const char* path = std::getenv("SUITE_TRAY_SCREENSHOT")) {
    QGuiApplication::primaryScreen()->grabWindow(0).save(path);
  }

  QWidget* widget = TrayWidget();
  ASSERT_NE(widget, nullptr);
  const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
  // The events go straight to the widget, so the real pointer is not moved. The release names the
  // left button as its cause but lists no button as still held.
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
  }
  EXPECT_TRUE(WaitUntil([&] { return clicks == 1; }));

  tray.SetShowIcon(false);
  // Hiding the icon deletes Qt's tray object at once; it is not kept for the next show.
  EXPECT_TRUE(qApp->findChildren<QSystemTrayIcon*>(Qt::FindDirectChildrenOnly).isEmpty());
  tray_host.terminate();
  // Waits for the host to end, so that the QProcess is not destroyed with its program still
  // running.
  tray_host.waitForFinished();
}

}  // namespace
