// The main-window form: its window method, its system menu and popup menu, the default handling
// of system commands, the stay-on-top switch and closing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "platform/menus/Menus.h"
#include "platform/menus/WinMenu.h"
#include "platform/system/HandleException.h"
#include "platform/vcl_forms/Dialogs.h"
#include "platform/vcl_forms/Forms.h"
#include "tests/support/GuiSupport.h"
#include "tests/support/QtTestEnv.h"

namespace {

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing_support::AppEnvironment<QApplication>);

using ::testing::Contains;
using ::testing::ElementsAre;

class RecordingForm : public vcl::TForm {
 public:
  std::vector<TMessage> received;

 protected:
  void WndProc(TMessage& Message) override {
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
  explicit Pick(QString text) {
    QObject::connect(&timer_, &QTimer::timeout, [this, text] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      timer_.stop();
      for (QAction* action : menu->actions())
        if (action->isEnabled() && !action->isSeparator()) enabled.push_back(Plain(action->text()));
      for (QAction* action : menu->actions())
        if (Plain(action->text()) == text) action->trigger();
      menu->close();
    });
    timer_.start(10);
  }
  std::vector<QString> enabled;

 private:
  QTimer timer_;
};

std::vector<UINT> Commands(const std::vector<TMessage>& received) {
  std::vector<UINT> commands;
  for (const auto& m : received)
    if (m.Msg == WM_SYSCOMMAND) commands.push_back(static_cast<UINT>(m.WParam));
  return commands;
}

TEST(FormTest, SystemMenuShowsOnAltSpaceAndItsCommandsAreCarriedOut) {
  RecordingForm form;
  form.setFixedSize(100, 50);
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
  EXPECT_EQ(form.received.front().Msg, static_cast<UINT>(WM_INITMENUPOPUP));
  EXPECT_EQ(HIWORD(static_cast<std::uintptr_t>(form.received.front().LParam)), TRUE);
  EXPECT_TRUE(testing_support::WaitUntil([&] { return form.isMinimized(); }));

  {
    Pick pick("Restore");
    QContextMenuEvent shift_right_click(QContextMenuEvent::Mouse, QPoint(5, 5),
                                        form.mapToGlobal(QPoint(5, 5)), Qt::ShiftModifier);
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
  const QPoint place = form.pos();
  for (bool on : {true, false, true}) {
    form.SetStayOnTop(on);
    EXPECT_EQ(form.StayOnTop(), on);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.pos(), place);
  }
  EXPECT_EQ(form.Handle(), handle);
}

TEST(FormTest, AFailingCloseHandlerIsReportedAndTheWindowClosesAllTheSame) {
  std::vector<std::string> messages;
  vcl::ScopedMessageRecorder recorder([&](const std::string& m) { messages.push_back(m); });
  const auto previous = vcl::SetExceptionHandler(vcl::ShowException);
  vcl::TForm form;
  ASSERT_TRUE(testing_support::ShowActive(&form));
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

}  // namespace
