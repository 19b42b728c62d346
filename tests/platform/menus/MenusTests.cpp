// The popup menu shown as a Qt menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include "platform/menus/Menus.h"
#include "tests/support/QtTestEnv.h"

namespace {

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing_support::AppEnvironment<QApplication>);

// Pops the menu up and, while it is shown, runs pick on it; returns what pick saw.
template <class Pick>
void PopupAndPick(vcl::TPopupMenu& menu, Pick pick) {
  // Queued before Popup, the timer fires from the event loop that runs while the menu is open.
  // Popup returns only after the menu has closed, so the captured references stay valid. A failed
  // ASSERT_NE leaves just this lambda, and the test goes on after Popup.
  QTimer::singleShot(0, [&] {
    QMenu* shown = menu.Showing();
    ASSERT_NE(shown, nullptr);
    pick(*shown);
    // Triggering an action from code does not close a QMenu, so the menu is closed here whether or
    // not pick chose something.
    shown->close();
  });
  menu.Popup(10, 20);
}

class MenusTest : public ::testing::Test {
 protected:
  // Without a parent the item goes to the top level of menu_. Items are shown in the order they
  // were added, which the tests rely on when they pick by index.
  vcl::TMenuItem* Item(const std::string& caption, vcl::TMenuItem* parent = nullptr) {
    auto* item = new vcl::TMenuItem(&form_);
    item->SetCaption(caption);
    (parent ? parent : menu_.Items())->Add(item);
    return item;
  }

  QObject form_;
  vcl::TPopupMenu menu_{&form_};
};

TEST_F(MenusTest, ShowsTheVisibleItemsAsTheyAre) {
  Item("&Show");
  // A caption of "-" makes a separator, which shows with an empty text.
  Item("-");
  Item("Hidden")->SetVisible(false);
  Item("Off")->SetEnabled(false);
  Item("On top")->SetChecked(true);
  Item("E&xit")->SetDefault(true);
  auto* skins = Item("Skins");
  Item("Standard", skins);

  QStringList texts;
  std::vector<bool> enabled, checked, bold, separator;
  // Stays -1 if no action has a submenu, which tells that apart from an empty submenu.
  int submenu_items = -1;
  PopupAndPick(menu_, [&](QMenu& shown) {
    for (QAction* a : shown.actions()) {
      texts << a->text();
      enabled.push_back(a->isEnabled());
      checked.push_back(a->isChecked());
      bold.push_back(a->font().bold());
      separator.push_back(a->isSeparator());
      if (a->menu()) submenu_items = static_cast<int>(a->menu()->actions().size());
    }
  });
  // Seven top-level items give six actions, as the hidden one is left out altogether, not merely
  // disabled.
  EXPECT_EQ(texts, (QStringList{"&Show", "", "Off", "On top", "E&xit", "Skins"}));
  EXPECT_EQ(separator, (std::vector<bool>{false, true, false, false, false, false}));
  EXPECT_EQ(enabled, (std::vector<bool>{true, true, false, true, true, true}));
  EXPECT_EQ(checked, (std::vector<bool>{false, false, false, true, false, false}));
  EXPECT_EQ(bold, (std::vector<bool>{false, false, false, false, true, false}));
  EXPECT_EQ(submenu_items, 1);
}

TEST_F(MenusTest, TheChosenItemIsClickedAfterTheMenuHasClosedAndOnPopupComesFirst) {
  std::vector<std::string> log;
  menu_.OnPopup = [&](QObject* sender) {
    EXPECT_EQ(sender, &menu_);
    log.push_back("popup");
  };
  Item("One")->OnClick = [&](QObject*) { log.push_back("one"); };
  auto* two = Item("Two");
  two->OnClick = [&](QObject* sender) {
    EXPECT_EQ(sender, two);
    // This check is what proves the click comes after closing: "shown" is logged before trigger(),
    // so the log would read the same if the handler ran at once.
    EXPECT_EQ(menu_.Showing(), nullptr);
    log.push_back("two");
  };
  PopupAndPick(menu_, [&](QMenu& shown) {
    log.push_back("shown");
    shown.actions().at(1)->trigger();
  });
  EXPECT_EQ(log, (std::vector<std::string>{"popup", "shown", "two"}));

  // The second round also shows that the earlier choice is not clicked again.
  log.clear();
  PopupAndPick(menu_, [](QMenu&) {});  // closed without a choice
  EXPECT_EQ(log, (std::vector<std::string>{"popup"}));
}

TEST_F(MenusTest, RadioItemsOfOneGroupExcludeEachOtherAndShowAsAGroup) {
  auto* mode = Item("Mode");
  auto* horizontal = Item("Horizontal", mode);
  auto* vertical = Item("Vertical", mode);
  auto* other_group = Item("Other", mode);
  auto* plain = Item("Plain", mode);
  for (auto* radio : {horizontal, vertical, other_group}) radio->SetRadioItem(true);
  // Set before any item is checked; while it still shared the others' group index, checking it
  // would uncheck horizontal.
  other_group->SetGroupIndex(1);
  horizontal->SetChecked(true);
  other_group->SetChecked(true);
  plain->SetChecked(true);
  // Checked last, so that it has every other item to affect, and only horizontal may lose its
  // mark.
  vertical->SetChecked(true);
  EXPECT_FALSE(horizontal->Checked());
  EXPECT_TRUE(vertical->Checked());
  EXPECT_TRUE(other_group->Checked());  // another group
  EXPECT_TRUE(plain->Checked());        // not a radio item

  std::vector<bool> checkable, checked, exclusive;
  PopupAndPick(menu_, [&](QMenu& shown) {
    for (QAction* a : shown.actions().at(0)->menu()->actions()) {
      checkable.push_back(a->isCheckable());
      checked.push_back(a->isChecked());
      // The plain item has no action group, so the null test comes first and yields false for it.
      exclusive.push_back(a->actionGroup() && a->actionGroup()->isExclusive());
    }
  });
  EXPECT_EQ(checkable, (std::vector<bool>{true, true, true, true}));
  EXPECT_EQ(checked, (std::vector<bool>{false, true, true, true}));
  EXPECT_EQ(exclusive, (std::vector<bool>{true, true, true, false}));
}

TEST_F(MenusTest, AnItemLeavesItsParentWhenDestroyed) {
  auto* one = Item("One");
  auto* two = Item("Two");
  Item("Three");
  delete two;
  ASSERT_EQ(menu_.Items()->Count(), 2);
  EXPECT_EQ(menu_.Items()->IndexOf(one), 0);
  // "Three" has moved up from index 2 to take the place of the deleted item.
  EXPECT_EQ(menu_.Items()->Items(1)->Caption(), "Three");
  // Moving an item takes it out of its former parent.
  auto* sub = Item("Sub");
  sub->Add(one);
  EXPECT_EQ(menu_.Items()->IndexOf(one), -1);
  EXPECT_EQ(one->Parent(), sub);
}

}  // namespace
