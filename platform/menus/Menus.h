// The class library's popup menu: a tree of menu items that the menu shows as a Qt popup menu.
// The items are the model; the Qt menu is built from them each time the menu pops up. For a desktop
// that shows a program's menu itself (a notification area's over D-Bus), the menu also keeps a
// standing Qt menu in step with its items.
#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/NotifyEvent.h"

namespace vcl {

class TPopupMenu;

class TMenuItem : public QObject {
 public:
  // Owned by owner (usually the form); shown where it is added.
  explicit TMenuItem(QObject* owner);
  ~TMenuItem() override;

  // "&" marks the access key; an item captioned "-" is a separator.
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);
  bool Checked() const { return checked_; }
  // Checking a radio item unchecks the radio items of its group among its siblings.
  void SetChecked(bool checked);
  // A radio item shows a bullet for its check mark; GroupIndex tells its group among its siblings.
  bool RadioItem() const { return radio_item_; }
  void SetRadioItem(bool radio);
  int GroupIndex() const { return group_index_; }
  void SetGroupIndex(int index);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  // The default item is shown in bold.
  bool Default() const { return default_; }
  void SetDefault(bool is_default);
  TNotifyEvent OnClick;

  // Raises OnClick, with this item as sender.
  virtual void Click();

  // Sub-items; an item with sub-items opens a submenu. An item sits in one parent at a time and
  // leaves it when destroyed.
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int index) const { return items_.at(static_cast<std::size_t>(index)); }
  TMenuItem* Parent() const { return parent_; }
  void Add(TMenuItem* item);
  void Insert(int index, TMenuItem* item);
  void Remove(TMenuItem* item);
  int IndexOf(const TMenuItem* item) const;

 private:
  friend class TPopupMenu;
  // Tells the menu that holds this item; rebuild when the tree of items changed.
  void Changed(bool rebuild);

  std::string caption_;
  bool checked_ = false;
  bool radio_item_ = false;
  int group_index_ = 0;
  bool enabled_ = true;
  bool visible_ = true;
  bool default_ = false;
  TMenuItem* parent_ = nullptr;
  std::vector<TMenuItem*> items_;
  // Set on a menu's root item only.
  TPopupMenu* menu_ = nullptr;
};

class TPopupMenu : public QObject {
 public:
  explicit TPopupMenu(QObject* owner);
  ~TPopupMenu() override;

  // The root item, whose sub-items are the menu.
  TMenuItem* Items() const { return items_; }
  // Raised before the menu is shown, with the menu as sender.
  TNotifyEvent OnPopup;

  // Shows the menu with its top left corner at x, y (screen pixels) and returns when it has
  // closed; the chosen item's OnClick has run by then.
  virtual void Popup(int x, int y);
  // The Qt menu while it is shown, null otherwise (lets tests pick an item).
  QMenu* Showing() const { return showing_; }

  // A Qt menu of the items that stays in step with them: captions, enabled and visible states,
  // check marks and radio groups follow every change, on the next pass of the event loop. Choosing
  // one of its actions runs the item's OnClick. Made at the first call and owned by this menu; a
  // change in the tree of items (an item added or removed) makes a new one, handed to
  // OnStandingMenu, since whoever shows the old one must take the new.
  QMenu* StandingMenu();
  std::function<void(QMenu*)> OnStandingMenu;

 private:
  friend class TMenuItem;
  void ItemsChanged(bool rebuild);
  void SyncStandingMenu();

  TMenuItem* items_;
  QPointer<QMenu> showing_;
  std::unique_ptr<QMenu> standing_;
  std::shared_ptr<std::vector<std::pair<QPointer<QAction>, QPointer<TMenuItem>>>> standing_links_;
  bool sync_pending_ = false;
  bool rebuild_pending_ = false;
};

}  // namespace vcl
