#include "platform/menus/Menus.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <algorithm>
#include <map>

#include "platform/system/HandleException.h"

namespace vcl {
namespace {

// Fills menu with the visible sub-items of item; the action chosen records its item in chosen.
void Fill(QMenu* menu, const TMenuItem& item, QPointer<TMenuItem>& chosen) {
  // The radio groups among these items, so that their check marks show as bullets.
  std::map<int, QActionGroup*> groups;
  for (int i = 0; i < item.Count(); ++i) {
    TMenuItem* sub = item.Items(i);
    if (!sub->Visible()) continue;
    if (sub->Caption() == "-") {
      menu->addSeparator();
      continue;
    }
    const QString caption = QString::fromStdString(sub->Caption());
    QAction* action = nullptr;
    if (sub->Count() > 0) {
      QMenu* submenu = menu->addMenu(caption);
      Fill(submenu, *sub, chosen);
      action = submenu->menuAction();
    } else {
      action = menu->addAction(caption);
      QObject::connect(action, &QAction::triggered, menu,
                       [&chosen, picked = QPointer<TMenuItem>(sub)] { chosen = picked; });
    }
    action->setEnabled(sub->Enabled());
    if (sub->RadioItem()) {
      QActionGroup*& group = groups[sub->GroupIndex()];
      if (!group) group = new QActionGroup(menu);
      action->setCheckable(true);
      action->setChecked(sub->Checked());
      group->addAction(action);
    } else if (sub->Checked()) {
      action->setCheckable(true);
      action->setChecked(true);
    }
    if (sub->Default()) {
      QFont font = action->font();
      font.setBold(true);
      action->setFont(font);
    }
  }
}

}  // namespace

TMenuItem::TMenuItem(QObject* owner) : QObject(owner) {}

TMenuItem::~TMenuItem() {
  if (parent_) parent_->Remove(this);
  for (TMenuItem* item : items_) item->parent_ = nullptr;
}

void TMenuItem::SetChecked(bool checked) {
  checked_ = checked;
  if (!checked || !radio_item_ || !parent_) return;
  for (TMenuItem* sibling : parent_->items_)
    if (sibling != this && sibling->radio_item_ && sibling->group_index_ == group_index_)
      sibling->checked_ = false;
}

void TMenuItem::Click() {
  if (OnClick) vcl::RunHandler([this] { OnClick(this); });
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item) {
  if (!item || item == this) return;
  if (item->parent_) item->parent_->Remove(item);
  index = std::clamp(index, 0, Count());
  items_.insert(items_.begin() + index, item);
  item->parent_ = this;
}

void TMenuItem::Remove(TMenuItem* item) {
  const auto it = std::find(items_.begin(), items_.end(), item);
  if (it == items_.end()) return;
  items_.erase(it);
  item->parent_ = nullptr;
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
  const auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

TPopupMenu::TPopupMenu(QObject* owner) : QObject(owner), items_(new TMenuItem(this)) {}

TPopupMenu::~TPopupMenu() {
  // The items belong to the form; only the tree goes with the menu.
  while (items_->Count() > 0) items_->Remove(items_->Items(0));
}

void TPopupMenu::Popup(int x, int y) {
  if (OnPopup) OnPopup(this);
  QMenu menu;
  QPointer<TMenuItem> chosen;
  Fill(&menu, *items_, chosen);
  showing_ = &menu;
  const QPointer<TPopupMenu> self(this);
  menu.exec(QPoint(x, y));
  // What ran during the menu's loop may have destroyed the menu.
  if (self) showing_ = nullptr;
  if (chosen) chosen->Click();
}

}  // namespace vcl
