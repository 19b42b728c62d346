#include "platform/menus/Menus.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QTimer>
#include <algorithm>
#include <map>

#include "platform/system/HandleException.h"

namespace vcl {
namespace {

// What an action shows of its item. A radio item and a checked item are checkable; the others are
// not, so that they show no box.
void ShowItem(QAction* action, const TMenuItem& item) {
  action->setText(QString::fromStdString(item.Caption()));
  action->setEnabled(item.Enabled());
  action->setVisible(item.Visible());
  action->setCheckable(item.RadioItem() || item.Checked());
  action->setChecked(item.Checked());
  QFont font = action->font();
  if (font.bold() != item.Default()) {
    font.setBold(item.Default());
    action->setFont(font);
  }
}

// Fills menu with the sub-items of item, the hidden ones too when keep_hidden (they are hidden
// actions then), else without them; link gets each action with its item.
void Fill(QMenu* menu, TMenuItem& item, bool keep_hidden,
          const std::function<void(QAction*, TMenuItem*)>& link) {
  // The radio groups among these items, so that their check marks show as bullets.
  std::map<int, QActionGroup*> groups;
  for (int i = 0; i < item.Count(); ++i) {
    TMenuItem* sub = item.Items(i);
    if (!sub->Visible() && !keep_hidden) continue;
    QAction* action = nullptr;
    if (sub->Caption() == "-") {
      action = menu->addSeparator();
      action->setVisible(sub->Visible());
      link(action, sub);
      continue;
    }
    if (sub->Count() > 0) {
      QMenu* submenu = menu->addMenu(QString());
      Fill(submenu, *sub, keep_hidden, link);
      action = submenu->menuAction();
    } else {
      action = menu->addAction(QString());
    }
    if (sub->RadioItem()) {
      QActionGroup*& group = groups[sub->GroupIndex()];
      if (!group) group = new QActionGroup(menu);
      group->addAction(action);
    }
    ShowItem(action, *sub);
    link(action, sub);
  }
}

}  // namespace

TMenuItem::TMenuItem(QObject* owner) : QObject(owner) {}

TMenuItem::~TMenuItem() {
  if (parent_) parent_->Remove(this);
  for (TMenuItem* item : items_) item->parent_ = nullptr;
}

void TMenuItem::Changed(bool rebuild) {
  const TMenuItem* root = this;
  while (root->parent_) root = root->parent_;
  if (root->menu_) root->menu_->ItemsChanged(rebuild);
}

void TMenuItem::SetCaption(std::string caption) {
  if (caption == caption_) return;
  // A separator is drawn as no other item is.
  const bool rebuild = caption == "-" || caption_ == "-";
  caption_ = std::move(caption);
  Changed(rebuild);
}

void TMenuItem::SetChecked(bool checked) {
  checked_ = checked;
  Changed(false);
  if (!checked || !radio_item_ || !parent_) return;
  for (TMenuItem* sibling : parent_->items_)
    if (sibling != this && sibling->radio_item_ && sibling->group_index_ == group_index_)
      sibling->checked_ = false;
}

void TMenuItem::SetRadioItem(bool radio) {
  if (radio == radio_item_) return;
  radio_item_ = radio;
  Changed(true);
}

void TMenuItem::SetGroupIndex(int index) {
  if (index == group_index_) return;
  group_index_ = index;
  Changed(true);
}

void TMenuItem::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Changed(false);
}

void TMenuItem::SetVisible(bool visible) {
  visible_ = visible;
  Changed(false);
}

void TMenuItem::SetDefault(bool is_default) {
  default_ = is_default;
  Changed(false);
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
  Changed(true);
}

void TMenuItem::Remove(TMenuItem* item) {
  const auto it = std::find(items_.begin(), items_.end(), item);
  if (it == items_.end()) return;
  items_.erase(it);
  item->parent_ = nullptr;
  Changed(true);
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
  const auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

TPopupMenu::TPopupMenu(QObject* owner) : QObject(owner), items_(new TMenuItem(this)) {
  items_->menu_ = this;
}

TPopupMenu::~TPopupMenu() {
  // The items belong to the form; only the tree goes with the menu.
  items_->menu_ = nullptr;
  while (items_->Count() > 0) items_->Remove(items_->Items(0));
}

void TPopupMenu::Popup(int x, int y) {
  if (OnPopup) OnPopup(this);
  QMenu menu;
  QPointer<TMenuItem> chosen;
  Fill(&menu, *items_, false, [&](QAction* action, TMenuItem* item) {
    if (action->isSeparator() || action->menu()) return;
    QObject::connect(action, &QAction::triggered, &menu,
                     [&chosen, picked = QPointer<TMenuItem>(item)] { chosen = picked; });
  });
  showing_ = &menu;
  const QPointer<TPopupMenu> self(this);
  menu.exec(QPoint(x, y));
  // What ran during the menu's loop may have destroyed the menu.
  if (self) showing_ = nullptr;
  if (chosen) chosen->Click();
}

namespace {

// The standing menu's actions and the items they show.
using Links = std::vector<std::pair<QPointer<QAction>, QPointer<TMenuItem>>>;

}  // namespace

QMenu* TPopupMenu::StandingMenu() {
  if (standing_) return standing_.get();
  auto menu = std::make_unique<QMenu>();
  auto links = std::make_shared<Links>();
  const QPointer<TPopupMenu> self(this);
  Fill(menu.get(), *items_, true, [&](QAction* action, TMenuItem* item) {
    links->emplace_back(action, item);
    if (action->isSeparator() || action->menu()) return;
    // Run after the desktop's call that chose it has been answered, as a popup's command runs once
    // the popup has closed; then show the items as the command left them, whatever the action's
    // own check mark became.
    QObject::connect(action, &QAction::triggered, menu.get(),
                     [self, picked = QPointer<TMenuItem>(item)] {
                       QTimer::singleShot(0, self, [self, picked] {
                         if (picked) picked->Click();
                         if (self) self->ItemsChanged(false);
                       });
                     });
  });
  standing_links_ = std::move(links);
  standing_ = std::move(menu);
  return standing_.get();
}

void TPopupMenu::ItemsChanged(bool rebuild) {
  if (!standing_) return;
  rebuild_pending_ = rebuild_pending_ || rebuild;
  if (sync_pending_) return;
  sync_pending_ = true;
  QTimer::singleShot(0, this, [this] { SyncStandingMenu(); });
}

void TPopupMenu::SyncStandingMenu() {
  sync_pending_ = false;
  if (!standing_) return;
  if (rebuild_pending_) {
    rebuild_pending_ = false;
    // Whoever shows the old menu takes the new one before the old goes.
    std::unique_ptr<QMenu> old = std::move(standing_);
    std::shared_ptr<Links> old_links = std::move(standing_links_);
    QMenu* menu = StandingMenu();
    if (OnStandingMenu) OnStandingMenu(menu);
    old.release()->deleteLater();
    return;
  }
  for (const auto& [action, item] : *standing_links_) {
    if (!action || !item) continue;
    if (action->isSeparator())
      action->setVisible(item->Visible());
    else
      ShowItem(action, *item);
  }
}

}  // namespace vcl
