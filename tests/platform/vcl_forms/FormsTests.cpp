// The forms: what every form shares (showing modally and modelessly, the show and hide events,
// closing, centring, the font), and the main-window form's window method, system menu and popup
// menu, the default handling of system commands and the stay-on-top switch.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "platform/menus/Menus.h"
#include "platform/menus/WinMenu.h"
#include "platform/system/HandleException.h"
#include "platform/vcl_forms/Dialogs.h"
#include "platform/vcl_forms/Forms.h"
#include "platform/vcl_forms/Graphics.h"
#include "tests/platform/vcl_forms/TestDialog.h"
#include "tests/support/GuiSupport.h"
#include "tests/support/QtTestEnv.h"

namespace {

// Registration has to happen before the tests run, so it is done while statics are initialised;
// the variable only gives the call a place to stand. Googletest takes ownership of the
// environment, so nothing here deletes it.
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing_support::AppEnvironment<QApplication>);

using ::testing::Contains;
using ::testing::ElementsAre;

class RecordingForm : public vcl::TForm {
 public:
  std::vector<TMessage> received;

 protected:
  void WndProc(TMessage& Message) override {
    // Copied before the base class handles it, so the entry keeps the message as it arrived, and
    // anything sent during the handling is listed after it.
    received.push_back(Message);
    vcl::TForm::WndProc(Message);
  }
};

// A menu text without its access key and shortcut.
QString Plain(QString text) { return text.section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')); }

// Picks the item captioned text from the popup menu once it is up (none: closes it), and records
// which items were enabled.
class Pick {
 public:
  // Must be constructed before the menu opens: the tests look at the outcome straight after the
  // call that opens it, so the pick has to happen from this timer while that call is still running
  // the menu.
  explicit Pick(QString text) {
    QObject::connect(&timer_, &QTimer::timeout, [this, text] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      // No popup yet, so the timer keeps running and looks again 10 ms later.
      if (!menu) return;
      // Stopped before anything is triggered, so that an action which runs an event loop cannot
      // set off a second pick.
      timer_.stop();
      // A pass of its own ahead of the triggering, because a triggered action may change which
      // items are enabled.
      for (QAction* action : menu->actions())
        if (action->isEnabled() && !action->isSeparator()) enabled.push_back(Plain(action->text()));
      for (QAction* action : menu->actions())
        if (Plain(action->text()) == text) action->trigger();
      // Triggering an action from code does not close the menu, so this is needed after a match as
      // well as without one.
      menu->close();
    });
    timer_.start(10);
  }
  // Captions in menu order, reduced by Plain: "&Close\tAlt+F4" would be stored as "Close". Stays
  // empty if no popup came up.
  std::vector<QString> enabled;

 private:
  QTimer timer_;
};

// Keeps order and repeats, and drops other messages such as WM_INITMENUPOPUP. WParam is taken
// whole, without masking the low four bits, so a command matches only if it is exactly the SC_
// value.
std::vector<UINT> Commands(const std::vector<TMessage>& received) {
  std::vector<UINT> commands;
  for (const auto& m : received)
    if (m.Msg == WM_SYSCOMMAND) commands.push_back(static_cast<UINT>(m.WParam));
  return commands;
}

TEST(FormTest, SystemMenuShowsOnAltSpaceAndItsCommandsAreCarriedOut) {
  RecordingForm form;
  form.setFixedSize(100, 50);
  // Set before the form is shown, since changing the flags of a visible Qt window hides it. There
  // is no maximize hint among them.
  form.setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  bool closed = false;
  form.OnClose = [&](QObject*, vcl::TCloseAction&) { closed = true; };
  ASSERT_TRUE(testing_support::ShowActive(&form));

  {
    Pick pick("Minimize");
    QTest::keyClick(&form, Qt::Key_Space, Qt::AltModifier);
    // A window of fixed size, not minimized: no Restore, Size or Maximize.
    EXPECT_THAT(pick.enabled, ElementsAre("Move", "Minimize", "Close"));
  }
  ASSERT_FALSE(form.received.empty());
  // The form hears of the menu before any command from it. The high word of LParam being TRUE
  // marks the menu as the window menu.
  EXPECT_EQ(form.received.front().Msg, static_cast<UINT>(WM_INITMENUPOPUP));
  EXPECT_EQ(HIWORD(static_cast<std::uintptr_t>(form.received.front().LParam)), TRUE);
  // The window system may change the state later than the command, hence the wait instead of a
  // direct check.
  EXPECT_TRUE(testing_support::WaitUntil([&] { return form.isMinimized(); }));

  {
    Pick pick("Restore");
    QContextMenuEvent shift_right_click(QContextMenuEvent::Mouse, QPoint(5, 5),
                                        form.mapToGlobal(QPoint(5, 5)), Qt::ShiftModifier);
    // Delivered straight to the form, so it arrives even though the form is minimized and has
    // nothing on screen to click.
    QApplication::sendEvent(&form, &shift_right_click);
    EXPECT_THAT(pick.enabled, Contains("Restore"));
  }
  EXPECT_TRUE(testing_support::WaitUntil([&] { return !form.isMinimized(); }));

  {
    Pick pick("Close");
    form.ShowSystemMenu(0, 0);
  }
  EXPECT_TRUE(testing_support::WaitUntil([&] { return closed; }));
  EXPECT_FALSE(form.isVisible());
  EXPECT_THAT(Commands(form.received), ElementsAre(SC_MINIMIZE, SC_RESTORE, SC_CLOSE));
}

TEST(FormTest, ARightClickShowsThePopupMenu) {
  vcl::TForm form;
  auto* child = new QWidget(&form);
  child->setGeometry(0, 0, 50, 50);
  form.PopupMenu = new vcl::TPopupMenu(&form);
  auto* item = new vcl::TMenuItem(&form);
  item->SetCaption("Item");
  bool clicked = false;
  item->OnClick = [&](QObject*) { clicked = true; };
  form.PopupMenu->Items()->Add(item);
  ASSERT_TRUE(testing_support::ShowActive(&form));
  Pick pick("Item");
  // A control without a menu of its own leaves the click to the form.
  QContextMenuEvent right_click(QContextMenuEvent::Mouse, QPoint(5, 5), child->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(child, &right_click);
  EXPECT_TRUE(clicked);
}

TEST(FormTest, StayOnTopSwitchesWhileShownAndKeepsThePlace) {
  vcl::TForm form;
  form.setFixedSize(120, 40);
  form.move(30, 40);
  const HWND handle = form.Handle();
  ASSERT_TRUE(testing_support::ShowActive(&form));
  // Read back after showing, not assumed to be the 30, 40 asked for, since the window system may
  // place the window elsewhere.
  const QPoint place = form.pos();
  for (bool on : {true, false, true}) {
    form.SetStayOnTop(on);
    EXPECT_EQ(form.StayOnTop(), on);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.pos(), place);
  }
  // The handle was taken before the first showing, so it has to outlast that and all three
  // switches.
  EXPECT_EQ(form.Handle(), handle);
}

TEST(FormTest, AFailingCloseHandlerIsReportedAndTheWindowClosesAllTheSame) {
  std::vector<std::string> messages;
  vcl::ScopedMessageRecorder recorder([&](const std::string& m) { messages.push_back(m); });
  const auto previous = vcl::SetExceptionHandler(vcl::ShowException);
  vcl::TForm form;
  ASSERT_TRUE(testing_support::ShowActive(&form));
  // Throws without touching the action, so the form closes by the default one.
  form.OnClose = [](QObject*, vcl::TCloseAction&) { throw std::runtime_error("store is gone"); };
  form.close();
  EXPECT_FALSE(form.isVisible());
  EXPECT_THAT(messages, ElementsAre("store is gone"));

  ASSERT_TRUE(testing_support::ShowActive(&form));
  form.OnClose = [](QObject*, vcl::TCloseAction& action) { action = vcl::TCloseAction::caNone; };
  form.close();
  EXPECT_TRUE(form.isVisible());
  vcl::SetExceptionHandler(previous);
}

// Runs close on form as soon as it is shown.
void CloseWhenShown(vcl::TCustomForm& form, std::function<void(vcl::TCustomForm&)> close) {
  // Set up before ShowModal, which blocks; the timer then fires inside the modal loop. As a child
  // of the form it cannot outlive it, and close is captured by value because this function has
  // returned by then.
  auto* poll = new QTimer(&form);
  QObject::connect(poll, &QTimer::timeout, [poll, &form, close] {
    if (!form.isVisible()) return;
    // Deletion is deferred because the timer's own slot is still running; stopping it keeps it
    // from firing again in the meantime.
    poll->deleteLater();
    poll->stop();
    close(form);
  });
  poll->start(10);
}

TEST(CustomFormTest, ADialogLoadsEachTimeItIsShownAndIsHiddenWhenClosed) {
  TTestDialog dialog;
  dialog.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // Tells Show from ShowModal: the form is up, yet nothing is modal.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(dialog.loads, 1);

  // Shown again while shown: it only comes to the front, in front of another window.
  QWidget other;
  ASSERT_TRUE(testing_support::ShowActive(&other));
  dialog.Show();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
  EXPECT_EQ(dialog.loads, 1);

  // Escape belongs to a dialog box; this form leaves it to its controls.
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_TRUE(dialog.isVisible());

  // The close box hides the form and keeps it.
  QPointer<TTestDialog> kept(&dialog);
  dialog.close();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.hides, 1);
  dialog.Show();
  EXPECT_EQ(dialog.loads, 2);
  EXPECT_FALSE(kept.isNull());
}

TEST(CustomFormTest, ShowModalReturnsAndOnCloseRunsWhateverClosesTheForm) {
  struct Case {
    const char* how;
    vcl::TFormBorderStyle border;
    std::function<void(vcl::TCustomForm&)> close;
    int result;
  };
  const Case cases[] = {
      {"close box", vcl::TFormBorderStyle::bsSingle, [](vcl::TCustomForm& f) { f.close(); },
       QDialog::Rejected},
      {"accept", vcl::TFormBorderStyle::bsSingle, [](vcl::TCustomForm& f) { f.accept(); },
       QDialog::Accepted},
      {"Escape in a dialog box", vcl::TFormBorderStyle::bsDialog,
       [](vcl::TCustomForm& f) { QTest::keyClick(&f, Qt::Key_Escape); }, QDialog::Rejected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // A fresh form for each case, so that the counts of loads, hides and closes start at zero.
    TTestDialog form;
    form.SetBorderStyle(c.border);
    int closes = 0;
    form.OnClose = [&](QObject*, vcl::TCloseAction&) { ++closes; };
    CloseWhenShown(form, c.close);
    EXPECT_EQ(form.ShowModal(), c.result);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(form.loads, 1);
    EXPECT_EQ(form.hides, 1);
  }
}

TEST(CustomFormTest, AFailingShowHandlerIsReportedAndTheFormShowsAllTheSame) {
  std::vector<std::string> messages;
  vcl::ScopedMessageRecorder recorder([&](const std::string& m) { messages.push_back(m); });
  const auto previous = vcl::SetExceptionHandler(vcl::ShowException);
  TTestDialog dialog;
  dialog.OnShow = [](QObject*) { throw std::runtime_error("settings are gone"); };
  dialog.Show();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_THAT(messages, ElementsAre("settings are gone"));
  vcl::SetExceptionHandler(previous);
}

TEST(CustomFormTest, ItsOuterFrameIsCentredEachTimeItIsShown) {
  TTestDialog dialog;
  const auto centred = [&] {
    // Each half is rounded down by itself: on a screen 1280 wide a frame of 301 goes to 640 - 150
    // = 490, where (1280 - 301) / 2 would give 489. The size is read anew at each call.
    return QPoint(vcl::ScreenWidth() / 2 - dialog.Width() / 2,
                  vcl::ScreenHeight() / 2 - dialog.Height() / 2);
  };
  dialog.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // Left, Top, Width and Height are the frame's, which is wider than the inside.
  EXPECT_GT(dialog.Width(), dialog.ClientWidth());
  EXPECT_EQ(QPoint(dialog.Left(), dialog.Top()), centred());

  // Moved off centre first, so the second showing has to centre the form and cannot pass by
  // keeping its place.
  dialog.SetLeftTop(10, 20);
  EXPECT_EQ(QPoint(dialog.Left(), dialog.Top()), QPoint(10, 20));
  dialog.close();
  dialog.Show();
  EXPECT_EQ(QPoint(dialog.Left(), dialog.Top()), centred());
}

TEST(FormFontTest, FormsUseTheirFaceAtTheirHeightAndFallBackForAMissingFace) {
  TTestDialog dialog;
  // Compared through MakeFont, since the face may be mapped to an installed family with another
  // name.
  EXPECT_EQ(dialog.font().family(), vcl::MakeFont("MS Sans Serif", 8).family());
  EXPECT_EQ(dialog.font().pointSize(), 8);

  // A negative height is in pixels, and the pairs below fit 0.75 points to a pixel: 16 gives 12,
  // 13 gives 9.75 and so 10, 11 gives 8.25 and so 8.
  const QFont missing = vcl::FormFont("No Such Face", -16, true);
  EXPECT_EQ(missing.family(), dialog.font().family());
  EXPECT_TRUE(missing.bold());
  // Heights become points rounded to the nearest, as the class library has them.
  for (const auto& [height, points] :
       std::initializer_list<std::pair<int, int>>{{-11, 8}, {-13, 10}, {-16, 12}, {-19, 14}})
    EXPECT_EQ(vcl::FormFont("Tahoma", height).pointSize(), points) << height;
}

}  // namespace
