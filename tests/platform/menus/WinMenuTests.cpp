// Menu handles: the model, the system menu, and a menu shown as a Qt popup that reports to its
// window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QWidgetAction>
#include <string>
#include <vector>

#include "platform/menus/WinMenu.h"
#include "platform/messages/Messages.h"
#include "tests/support/QtTestEnv.h"

namespace {

// The initializer runs before RUN_ALL_TESTS, so the environment is registered before the first
// test. GoogleTest takes ownership of it, which is why nothing here deletes it. Popups and labels
// are widgets, so they need a QApplication and not just a QCoreApplication.
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing_support::AppEnvironment<QApplication>);

// All bits set: what the calls below that return a UINT give for an unknown item, a submenu item's
// identifier or no default.
constexpr UINT kNone = 0xFFFFFFFF;

// The buffer starts zeroed, so an item without text, such as a separator, reads as an empty
// string. Texts longer than 63 bytes would be cut.
std::string Text(HMENU menu, UINT item, UINT flags) {
  char buffer[64] = {};
  GetMenuStringA(menu, item, buffer, sizeof buffer, flags);
  return buffer;
}

TEST(WinMenuTest, BuildsByPositionAndTurnsAnItemIntoASubmenu) {
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, 1, "Open");
  ASSERT_TRUE(InsertMenuA(menu, 0, MF_BYPOSITION | MF_STRING, 100, "Tools..."));
  HMENU sub = CreatePopupMenu();
  // The flags choose how the fourth argument is read: with MF_POPUP it is the submenu's handle and
  // no longer an identifier, so the 100 given above is gone afterwards.
  ASSERT_TRUE(ModifyMenuA(menu, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(sub),
                          "Tools..."));
  InsertMenuA(sub, 0, MF_BYPOSITION, 101, "First");
  InsertMenuA(sub, 1, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
  InsertMenuA(sub, 9, MF_BYPOSITION | MF_DISABLED, 0, "Info");  // past the end appends
  // TRUE makes 2 a position. An identifier could not name this item, because the separator before
  // it has identifier 0 as well.
  ASSERT_TRUE(SetMenuDefaultItem(sub, 2, TRUE));

  EXPECT_EQ(GetMenuItemCount(menu), 2);
  EXPECT_EQ(GetSubMenu(menu, 0), sub);
  EXPECT_EQ(GetMenuItemID(menu, 0), kNone);  // a submenu item has no identifier
  EXPECT_EQ(GetMenuItemID(menu, 1), 1u);
  EXPECT_EQ(Text(menu, 0, MF_BYPOSITION), "Tools...");
  // For a submenu item the state also carries the submenu's item count, shifted above the low
  // byte: three items give 3 << 8, combined with MF_POPUP.
  EXPECT_EQ(GetMenuState(menu, 0, MF_BYPOSITION), MF_POPUP | (3u << 8));

  struct Case {
    UINT position;
    UINT id;
    UINT state;
    const char* text;
  };
  const Case cases[] = {
      {0, 101, 0, "First"},
      {1, 0, MF_SEPARATOR, ""},
      {2, 0, MF_DISABLED | MF_DEFAULT, "Info"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(GetMenuItemID(sub, static_cast<int>(c.position)), c.id);
    EXPECT_EQ(GetMenuState(sub, c.position, MF_BYPOSITION), c.state);
    EXPECT_EQ(Text(sub, c.position, MF_BYPOSITION), c.text);
  }
  EXPECT_EQ(GetMenuDefaultItem(sub, TRUE, 0), kNone);  // the default is disabled
  EXPECT_EQ(GetMenuDefaultItem(sub, TRUE, GMDI_USEDISABLED), 2u);

  // By command, the submenu's items are found from the top menu.
  EXPECT_EQ(Text(menu, 101, MF_BYCOMMAND), "First");
  // The return value is the state before the call, so the first call reports unchecked and the
  // second reports the check mark that the first one set.
  EXPECT_EQ(CheckMenuItem(menu, 101, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
  EXPECT_EQ(CheckMenuItem(menu, 101, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
  EXPECT_EQ(CheckMenuItem(menu, 555, MF_BYCOMMAND | MF_CHECKED), kNone);
  EXPECT_EQ(GetMenuState(menu, 555, MF_BYCOMMAND), kNone);

  ASSERT_TRUE(DestroyMenu(menu));
  EXPECT_FALSE(IsMenu(menu));
  EXPECT_FALSE(IsMenu(sub));  // destroyed with its parent
  // A dead handle gives -1, which keeps it apart from an empty menu, whose count is 0.
  EXPECT_EQ(GetMenuItemCount(sub), -1);
  EXPECT_FALSE(InsertMenuA(sub, 0, MF_BYPOSITION, 1, "x"));
}

TEST(WinMenuTest, MenuStringsAreCutWholeCharactersAtATime) {
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, 7, "D\xC3\xA9j\xC3\xA0 vu");  // "Déjà vu"
  char buffer[8];
  // Without a buffer the call returns the length in bytes and leaves out the terminator: 1 + 2 + 1
  // + 2 + 3 = 9, since each accented letter takes two bytes in UTF-8.
  EXPECT_EQ(GetMenuStringA(menu, 7, nullptr, 0, MF_BYCOMMAND), 9);
  // Five bytes fit, but the fifth would split "à": four are copied.
  EXPECT_EQ(GetMenuStringA(menu, 7, buffer, 6, MF_BYCOMMAND), 4);
  EXPECT_STREQ(buffer, "D\xC3\xA9j");
  EXPECT_EQ(GetMenuStringA(menu, 8, buffer, sizeof buffer, MF_BYCOMMAND), 0);
  DestroyMenu(menu);
}

TEST(WinMenuTest, RemoveKeepsTheSubmenuAndDeleteDestroysIt) {
  HMENU menu = CreatePopupMenu();
  HMENU kept = CreatePopupMenu();
  HMENU gone = CreatePopupMenu();
  AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(kept), "Kept");
  AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(gone), "Gone");
  // A popup item must name a live menu. The refused call adds nothing, so the two removals below
  // bring the count to 0.
  EXPECT_FALSE(AppendMenuA(menu, MF_POPUP, 12345, "Not a menu"));
  ASSERT_TRUE(RemoveMenu(menu, 0, MF_BYPOSITION));
  // Removing the first item moved "Gone" up, so it is now at position 0 too.
  ASSERT_TRUE(DeleteMenu(menu, 0, MF_BYPOSITION));
  EXPECT_EQ(GetMenuItemCount(menu), 0);
  EXPECT_TRUE(IsMenu(kept));
  EXPECT_FALSE(IsMenu(gone));
  // A removed submenu no longer belongs to a parent, so it has to be destroyed by itself.
  DestroyMenu(kept);
  DestroyMenu(menu);
}

TEST(WinMenuTest, SystemMenuIsPerWindowAndInsertsBeforeClose) {
  QObject form;
  const HWND window = WindowHandle(&form);
  HMENU menu = GetSystemMenu(window, FALSE);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(GetSystemMenu(window, FALSE), menu);
  EXPECT_TRUE(IsSystemMenu(window, menu));
  EXPECT_EQ(GetMenuItemCount(menu), 7);
  EXPECT_EQ(GetMenuItemID(menu, 6), SC_CLOSE);

  // Both insertions go directly before the close item, wherever it is by then, so they end up in
  // call order: 1234 at 6, the separator at 7 and SC_CLOSE at 8.
  InsertMenuA(menu, SC_CLOSE, MF_BYCOMMAND | MF_STRING, 1234, "Always on top");
  InsertMenuA(menu, SC_CLOSE, MF_BYCOMMAND | MF_SEPARATOR, 0, nullptr);
  EXPECT_EQ(GetMenuItemID(menu, 6), 1234u);
  EXPECT_EQ(GetMenuState(menu, 7, MF_BYPOSITION), MF_SEPARATOR);
  EXPECT_EQ(GetMenuItemID(menu, 8), SC_CLOSE);

  // Revert gives the standard menu back.
  EXPECT_EQ(GetSystemMenu(window, TRUE), nullptr);
  // Reverting destroys the changed menu, so handles kept from before are dead; the next call
  // without revert supplies a new menu with the seven standard items.
  EXPECT_FALSE(IsMenu(menu));
  EXPECT_EQ(GetMenuItemCount(GetSystemMenu(window, FALSE)), 7);
  EXPECT_EQ(GetSystemMenu(nullptr, FALSE), nullptr);
}

// Runs pick on the shown popup menu once it is up; closes a menu that pick left open.
template <class Pick>
void WhenShown(Pick pick) {
  // TrackPopupMenu does not return until the popup is done, so this must be called first: the
  // timer then fires inside the popup's own event loop. What pick captures by reference stays
  // alive because the test is still waiting in that call.
  QTimer::singleShot(0, [pick] {
    auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(shown, nullptr);
    pick(*shown);
    // After pick the popup may already have closed, so the pointer is compared before it is used.
    if (shown == QApplication::activePopupWidget()) shown->close();
  });
}

QAction* ActionNamed(QMenu& menu, const QString& text) {
  for (QAction* action : menu.actions()) {
    if (action->text() == text) return action;
  }
  return nullptr;
}

TEST(TrackPopupMenuTest, ReportsToTheWindowAndShowsWhatItChanged) {
  QObject form;
  const HWND window = WindowHandle(&form);
  std::vector<TMessage> received;
  // The item is appended while the window handles WM_INITMENUPOPUP, so it can appear in the popup
  // only if the Qt menu is filled after that message has been answered.
  SetWindowMethod(window, [&](TMessage& message) {
    received.push_back(message);
    if (message.Msg == WM_INITMENUPOPUP) {
      AppendMenuA(reinterpret_cast<HMENU>(message.WParam), MF_STRING | MF_CHECKED, 1234,
                  "Always on top");
    }
  });
  HMENU menu = GetSystemMenu(window, FALSE);

  QStringList texts;
  bool checked = false;
  WhenShown([&](QMenu& shown) {
    for (QAction* action : shown.actions()) texts << action->text();
    QAction* added = ActionNamed(shown, "Always on top");
    ASSERT_NE(added, nullptr);
    checked = added->isChecked();
    // Emitting hovered stands for the highlight that leads to WM_MENUSELECT, and trigger for the
    // choice that leads to WM_SYSCOMMAND.
    emit added->hovered();
    added->trigger();
  });
  EXPECT_TRUE(TrackPopupMenu(menu, TPM_RIGHTBUTTON, 10, 10, 0, window, nullptr));
  // The command is posted, not sent, so it arrives only when events run again after TrackPopupMenu
  // has returned.
  ASSERT_TRUE(testing_support::WaitUntil([&] { return received.size() >= 3; }));

  EXPECT_EQ(texts.size(), 8);
  EXPECT_EQ(texts.last(), "Always on top");
  EXPECT_TRUE(checked);
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0].Msg, WM_INITMENUPOPUP);
  EXPECT_EQ(reinterpret_cast<HMENU>(received[0].WParam), menu);
  // The high word of lParam says whether the popup is the window's system menu.
  EXPECT_EQ(HIWORD(static_cast<std::uintptr_t>(received[0].LParam)), TRUE);
  EXPECT_EQ(received[1].Msg, WM_MENUSELECT);
  EXPECT_EQ(LOWORD(received[1].WParam), 1234);
  EXPECT_EQ(received[2].Msg, WM_SYSCOMMAND);  // posted: the choice of a system menu
  EXPECT_EQ(received[2].WParam, 1234u);
}

TEST(TrackPopupMenuTest, ReturnsTheChoiceAndDrawsDisabledItemsAsText) {
  HMENU menu = CreatePopupMenu();
  HMENU sub = CreatePopupMenu();
  AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "More");
  AppendMenuA(sub, MF_STRING, 41, "Pick me");
  AppendMenuA(sub, MF_STRING | MF_GRAYED, 42, "Grayed");
  // Disabled without being grayed: this item is drawn as a label inside a QWidgetAction, while the
  // grayed one stays an ordinary action that is switched off.
  AppendMenuA(sub, MF_STRING | MF_DISABLED, 0, "Information");
  SetMenuDefaultItem(sub, 2, TRUE);

  bool grayed_enabled = true;
  QLabel* information = nullptr;
  WhenShown([&](QMenu& shown) {
    QMenu* more = ActionNamed(shown, "More")->menu();
    ASSERT_NE(more, nullptr);
    emit more->aboutToShow();  // what opening the submenu does first
    grayed_enabled = ActionNamed(*more, "Grayed")->isEnabled();
    for (QAction* action : more->actions()) {
      if (auto* widget = qobject_cast<QWidgetAction*>(action)) {
        information = qobject_cast<QLabel*>(widget->defaultWidget());
      }
    }
    ASSERT_NE(information, nullptr);
    EXPECT_EQ(information->text(), "Information");
    EXPECT_TRUE(information->font().bold());
    ActionNamed(*more, "Pick me")->trigger();
  });
  // With TPM_RETURNCMD the chosen identifier is the result itself, so no window is needed to
  // receive it.
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, nullptr, nullptr), 41);
  EXPECT_FALSE(grayed_enabled);
  DestroyMenu(menu);
}

}  // namespace
