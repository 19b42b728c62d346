// Shell_NotifyIconA over the desktop's notification area (offscreen: one that is not there).
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QSystemTrayIcon>
#include <cstring>

#include "platform/graphics/Icon.h"
#include "platform/messages/Messages.h"
#include "platform/notify/ShellNotify.h"
#include "tests/support/QtTestEnv.h"
#include "tests/support/TestSupport.h"

namespace {

using testing_support::WaitUntil;

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing_support::AppEnvironment<QApplication>);

// The identifier the window expects back; the tests check that reports arrive under this number
// and no other.
constexpr UINT kCallback = WM_USER + 7;

// Prepares a window, an icon and a filled structure but adds nothing to the notification area;
// each test calls NIM_ADD itself, after changing the fields it cares about.
class DesktopAreaTest : public ::testing::Test {
 protected:
  DesktopAreaTest() {
    // The picture has to be on disk before CreateThemeIcon is given its path further down.
    picture_path_ = dir_ / "gauge.png";
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::darkGreen);
    image.save(QString::fromStdString(picture_path_));
    window_ = AllocateHWnd([this](TMessage& m) {
      messages_.push_back({m.Msg, m.WParam, m.LParam});
    });
    // The size selects the first version of the structure, whose tooltip holds 64 characters.
    data_.cbSize = NOTIFYICONDATAA_V1_SIZE;
    data_.hWnd = window_;
    data_.uID = 3;
    data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data_.uCallbackMessage = kCallback;
    data_.hIcon = graphics::CreateThemeIcon(picture_path_);
    std::strcpy(data_.szTip, "tip");
  }
  ~DesktopAreaTest() override {
    // The notification icon goes first, while its picture and window still exist. In a test that
    // added none this returns FALSE, which is ignored.
    Shell_NotifyIconA(NIM_DELETE, &data_);
    DestroyIcon(data_.hIcon);
    DeallocateHWnd(window_);
  }

  // Icons are found as direct children of the application object, so the tests see the real Qt
  // objects without a handle from the call.
  static QList<QSystemTrayIcon*> Trays() {
    return qApp->findChildren<QSystemTrayIcon*>(Qt::FindDirectChildrenOnly);
  }

  struct Message {
    UINT msg;
    WPARAM wparam;
    LPARAM lparam;
    bool operator==(const Message&) const = default;
  };
  testing_support::TempDir dir_;
  std::string picture_path_;
  HWND window_;
  NOTIFYICONDATAA data_{};
  std::vector<Message> messages_;
};

TEST_F(DesktopAreaTest, AddModifyAndDeleteFollowTheShellsRules) {
  EXPECT_FALSE(Shell_NotifyIconA(NIM_MODIFY, &data_));
  EXPECT_FALSE(Shell_NotifyIconA(NIM_DELETE, &data_));
  EXPECT_TRUE(Shell_NotifyIconA(NIM_ADD, &data_));  // also without a notification area
  EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &data_));
  ASSERT_EQ(Trays().size(), 1);
  EXPECT_FALSE(Trays()[0]->icon().isNull());
  EXPECT_EQ(Trays()[0]->toolTip(), "tip");

  // uFlags still contains NIF_TIP, so the modification takes over the new text.
  std::strcpy(data_.szTip, "other");
  EXPECT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &data_));
  EXPECT_EQ(Trays()[0]->toolTip(), "other");

  EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &data_));
  EXPECT_TRUE(Trays().isEmpty());
  EXPECT_FALSE(Shell_NotifyIconA(NIM_DELETE, &data_));
  EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, nullptr));
}

TEST_F(DesktopAreaTest, ATooltipWithoutTerminatorIsReadNoFurtherThanItsField) {
  // Fills the whole field and leaves no terminator, so reading on to the next zero byte would give
  // more than the 64 characters expected.
  std::memset(data_.szTip, 'x', sizeof data_.szTip);
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data_));
  EXPECT_EQ(Trays()[0]->toolTip(), QString(64, 'x'));
}

TEST_F(DesktopAreaTest, ClicksComeBackAsTheCallbackMessage) {
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data_));
  QSystemTrayIcon* tray = Trays()[0];
  // One Qt activation stands for a whole click, so each is reported as two mouse messages. A
  // double click gives the double-click message and the release.
  const std::vector<std::pair<QSystemTrayIcon::ActivationReason, std::vector<LPARAM>>> cases = {
      {QSystemTrayIcon::Trigger, {WM_LBUTTONDOWN, WM_LBUTTONUP}},
      {QSystemTrayIcon::DoubleClick, {WM_LBUTTONDBLCLK, WM_LBUTTONUP}},
      {QSystemTrayIcon::Context, {WM_RBUTTONDOWN, WM_RBUTTONUP}},
      {QSystemTrayIcon::MiddleClick, {WM_MBUTTONDOWN, WM_MBUTTONUP}},
  };
  for (const auto& [reason, codes] : cases) {
    messages_.clear();
    emit tray->activated(reason);
    std::vector<Message> expected;
    // wParam is the icon's uID, 3, and lParam is the mouse message.
    for (LPARAM code : codes) expected.push_back({kCallback, 3, code});
    // Waiting only for enough messages and then comparing the whole list also catches a wrong
    // order.
    EXPECT_TRUE(WaitUntil([&] { return messages_.size() >= expected.size(); })) << reason;
    EXPECT_EQ(messages_, expected) << reason;
  }
}

TEST_F(DesktopAreaTest, WithoutNifMessageNothingIsReported) {
  data_.uFlags = NIF_ICON | NIF_TIP;
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data_));
  emit Trays()[0]->activated(QSystemTrayIcon::Trigger);
  // Something that must not arrive cannot be waited for, so events run for 100 ms to give a
  // wrongly posted message time to show.
  testing_support::RunEventsFor(100);
  EXPECT_TRUE(messages_.empty());
}

}  // namespace
