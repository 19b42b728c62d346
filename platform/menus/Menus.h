// The class library's popup menu: a tree of menu items that the menu shows as a Qt popup menu.
// The items are the model; the Qt menu is built from them each time the menu pops up.
#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <string>
#include <vector>

#include "platform/system/NotifyEvent.h"

namespace vcl {

class TMenuItem : public QObject {
 public:
  // Owned by owner (usually the form); shown where it is added.
  explicit TMenuItem(QObject* owner);
  ~TMenuItem() override;

  // "&" marks the access key; an item captioned "-" is a separator.
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption) { caption_ = std::move(caption); }
  bool Checked() const { return checked_; }
  // Checking a radio item unchecks the radio items of its group among its siblings.
  void SetChecked(bool checked);
  // A radio item shows a bullet for its check mark; GroupIndex tells its group among its siblings.
  bool RadioItem() const { return radio_item_; }
  void SetRadioItem(bool radio) { radio_item_ = radio; }
  int GroupIndex() const { return group_index_; }
  void SetGroupIndex(int index) { group_index_ = index; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  // The default item is shown in bold.
  bool Default() const { return default_; }
  void SetDefault(bool is_default) { default_ = is_default; }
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
  std::string caption_;
  bool checked_ = false;
  bool radio_item_ = false;
  int group_index_ = 0;
  bool enabled_ = true;
  bool visible_ = true;
  bool default_ = false;
  TMenuItem* parent_ = nullptr;
  std::vector<TMenuItem*> items_;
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

 private:
  TMenuItem* items_;
  QPointer<QMenu> showing_;
};

}  // namespace vcl
