// The parts of the menu functions that involve windows: each window's system menu, and showing a
// menu as a Qt popup that reports to its window.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QWidgetAction>
#include <map>
#include <string>

#include "platform/menus/WinMenu.h"
#include "platform/messages/Messages.h"

namespace {

// One entry for each window that has asked for its system menu. It has no lock of its own and
// relies on menus being used from the main thread.
std::map<HWND, HMENU>& SystemMenus() {
  static std::map<HWND, HMENU> menus;
  return menus;
}

HMENU MakeStandardSystemMenu() {
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, SC_RESTORE, "&Restore");
  AppendMenuA(menu, MF_STRING, SC_MOVE, "&Move");
  AppendMenuA(menu, MF_STRING, SC_SIZE, "&Size");
  AppendMenuA(menu, MF_STRING, SC_MINIMIZE, "Mi&nimize");
  AppendMenuA(menu, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  // Qt shows what follows the tab in the shortcut column; it is text only and binds no key.
  AppendMenuA(menu, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
  return menu;
}

// One showing of a menu: builds each Qt menu from its model just before it opens, after the
// window has had its WM_INITMENUPOPUP, so that what the window changes there shows.
class Tracker {
 public:
  Tracker(HWND window, bool notify) : window_(window), notify_(notify) {}

  // The identifier of the item chosen, 0 for none.
  UINT Chosen() const { return chosen_; }

  // Fills one level only. A submenu stays empty until it is about to show, and is filled anew each
  // time it opens; the clear keeps a second opening from doubling its items.
  void Fill(QMenu* qmenu, HMENU menu) {
    qmenu->clear();
    // -1 when the window destroyed the menu during its message; the loop then does not run and the
    // popup is empty.
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
      const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
      if (state & MF_SEPARATOR) {
        qmenu->addSeparator();
        continue;
      }
      const QString text = QString::fromStdString(
          menus::ItemText(menu, static_cast<UINT>(i), MF_BYPOSITION));
      QAction* action = nullptr;
      if (state & MF_POPUP) {
        const HMENU submenu = GetSubMenu(menu, i);
        QMenu* child = qmenu->addMenu(text);
        // The handler keeps this, so the Tracker must outlive the Qt menus it fills.
        QObject::connect(child, &QMenu::aboutToShow, child, [this, child, submenu, i] {
          Initialize(submenu, i, false);
          Fill(child, submenu);
        });
        action = child->menuAction();
        // A submenu item is reported by its position, a plain item further down by its identifier.
        Hover(action, menu, static_cast<UINT>(i), state);
      } else if ((state & MF_DISABLED) && !(state & MF_GRAYED)) {
        // Disabled without gray: plain text that cannot be chosen.
        auto* label = new QLabel(text, qmenu);
        label->setTextFormat(Qt::PlainText);
        label->setContentsMargins(qmenu->style()->pixelMetric(QStyle::PM_MenuHMargin) + 24, 3, 12, 3);
        // The action takes ownership of the label. Nothing is connected to its triggered signal,
        // so chosen_ cannot be set from it.
        auto* widget_action = new QWidgetAction(qmenu);
        widget_action->setDefaultWidget(label);
        qmenu->addAction(widget_action);
        action = widget_action;
        if (state & MF_DEFAULT) {
          // The bold font goes on the label, since the label draws the text and not the action.
          QFont font = label->font();
          font.setBold(true);
          label->setFont(font);
        }
        // Skips the common steps below: disabling the action would draw the label gray. No hover
        // handler is connected either, so pointing at it sends no WM_MENUSELECT.
        continue;
      } else {
        action = qmenu->addAction(text);
        const UINT id = GetMenuItemID(menu, i);
        // The identifier is taken when the menu is filled, so the choice is what the user saw even
        // if the model changes while the popup is open.
        QObject::connect(action, &QAction::triggered, action, [this, id] { chosen_ = id; });
        Hover(action, menu, id, state);
      }
      action->setEnabled(!(state & (MF_GRAYED | MF_DISABLED)));
      if (state & MF_CHECKED) {
        // A mark shows only on a checkable action; unchecked items are left uncheckable and so
        // show no empty box.
        action->setCheckable(true);
        action->setChecked(true);
      }
      if (state & MF_DEFAULT) {
        QFont font = action->font();
        font.setBold(true);
        action->setFont(font);
      }
    }
  }

  void Initialize(HMENU menu, int position, bool system) {
    if (notify_ && window_) {
      // Sent, not posted: the window has finished its changes when this returns, and the Fill that
      // follows reads them. A submenu at position 2 gets 2 in the low word and 0 in the high word.
      SendMessageA(window_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                   MAKELPARAM(static_cast<WORD>(position), system ? TRUE : FALSE));
    }
  }

 private:
  void Hover(QAction* action, HMENU menu, UINT item, UINT state) {
    if (!notify_ || !window_) return;
    const HWND window = window_;
    QObject::connect(action, &QAction::hovered, action, [window, menu, item, state] {
      // Both halves are 16 bits wide: command 100 on a checked item gives 100 low and 0x0008 high.
      // The state is the one read when the menu was filled.
      SendMessageA(window, WM_MENUSELECT,
                   MAKEWPARAM(static_cast<WORD>(item), static_cast<WORD>(state & 0xFFFF)),
                   reinterpret_cast<LPARAM>(menu));
    });
  }

  HWND window_;
  bool notify_;
  UINT chosen_ = 0;
};

}  // namespace

HMENU GetSystemMenu(HWND window, BOOL revert) {
  if (!IsWindow(window)) return nullptr;
  auto& menus = SystemMenus();
  const auto it = menus.find(window);
  if (revert) {
    if (it != menus.end()) {
      DestroyMenu(it->second);
      menus.erase(it);
    }
    return nullptr;
  }
  // The program may have destroyed the menu through its handle; the stale entry is then replaced
  // by a new standard menu.
  if (it != menus.end() && IsMenu(it->second)) return it->second;
  const HMENU menu = MakeStandardSystemMenu();
  menus[window] = menu;
  if (QObject* object = WindowObject(window)) {
    // Looks the menu up again by window, since it may have been reverted or remade by then. Each
    // remake connects once more; the first handler to run removes the entry and the others find
    // nothing.
    QObject::connect(object, &QObject::destroyed, [window] {
      auto& all = SystemMenus();
      const auto found = all.find(window);
      if (found == all.end()) return;
      DestroyMenu(found->second);
      all.erase(found);
    });
  }
  return menu;
}

BOOL IsSystemMenu(HWND window, HMENU menu) {
  const auto& menus = SystemMenus();
  const auto it = menus.find(window);
  // Only looks: a window that never asked for its system menu has no entry, and none is made here.
  return it != menus.end() && menu && it->second == menu ? TRUE : FALSE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND window, const void*) {
  // QMenu is a widget, so a QCoreApplication alone is not enough.
  if (!IsMenu(menu) || !qobject_cast<QApplication*>(QCoreApplication::instance())) return FALSE;
  // A window that is gone is treated as none: the menu still shows, without messages.
  if (window && !IsWindow(window)) window = nullptr;
  // Settled before any message goes out, because a handler could revert the system menu and the
  // lookup would then fail.
  const bool system = window && IsSystemMenu(window, menu);
  Tracker tracker(window, !(flags & TPM_NONOTIFY));
  tracker.Initialize(menu, 0, system);
  // Declared after tracker so that it is destroyed first, as its handlers point to the tracker.
  QMenu qmenu;
  tracker.Fill(&qmenu, menu);
  qmenu.exec(QPoint(x, y));
  const UINT id = tracker.Chosen();
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(id);
  // 0 means no choice, so an item whose identifier is 0 cannot be told from a closed menu.
  if (id == 0) return FALSE;
  // Posted, so the command runs after this call has returned. Choosing command 100 returns TRUE
  // here; with TPM_RETURNCMD it returns 100 above and posts nothing.
  if (window) PostMessageA(window, system ? WM_SYSCOMMAND : WM_COMMAND, id, 0);
  return TRUE;
}
