/*
 * Adapts Qt's tab, tree and button widgets to the class library's event rules. The page control
 * turns Qt's application-wide focus changes into OnEnter of single pages, and filters Qt's page
 * changes before they reach OnChange. The list view turns selection changes into one OnChange per
 * row. The up-down arrows keep a position and the text of an edit box in step. Handlers are called
 * through RunHandler.
 */
#include "platform/vcl_forms/ComCtrls.h"

#include <QApplication>
#include <QHeaderView>
#include <algorithm>
#include <set>

#include "platform/text/Utf8.h"
#include "platform/system/HandleException.h"
#include "platform/vcl/SysUtils.h"

namespace vcl {

TTabSheet::TTabSheet(TPageControl* owner, const QString& caption) : QWidget(owner), owner_(owner) {
  owner->addTab(this, caption);
}

// The index is looked up at each call rather than stored, so it stays right when other tabs are
// added or moved.
bool TTabSheet::TabVisible() const { return owner_->isTabVisible(owner_->indexOf(this)); }

void TTabSheet::SetTabVisible(bool visible) {
  owner_->setTabVisible(owner_->indexOf(const_cast<TTabSheet*>(this)), visible);
}

TPageControl::TPageControl(QWidget* parent) : QTabWidget(parent) {
  connect(this, &QTabWidget::currentChanged, this, [this] {
    if (!changing_in_code_ && OnChange) RunHandler([this] { OnChange(this); });
  });
  connect(qApp, &QApplication::focusChanged, this,
          [this](QWidget*, QWidget* now) { FocusChanged(now); });
}

TPageControl::~TPageControl() {
  // The pages go after this body has run, and the focus leaves them on the way: the handlers must
  // not reach a page control that is no longer one.
  disconnect(qApp, &QApplication::focusChanged, this, nullptr);
  disconnect(this, &QTabWidget::currentChanged, this, nullptr);
}

TTabSheet* TPageControl::ActivePage() const { return static_cast<TTabSheet*>(currentWidget()); }

void TPageControl::SetActivePage(TTabSheet* page) {
  // Qt emits currentChanged inside setCurrentWidget, so raising the flag around this one call is
  // enough to silence OnChange.
  changing_in_code_ = true;
  setCurrentWidget(page);
  changing_in_code_ = false;
}

void TPageControl::FocusActivePage() {
  TTabSheet* page = ActivePage();
  if (!page) return;
  // A window remembers its focus widget while it is inactive, so this check does not depend on the
  // window being active.
  QWidget* focus = window()->focusWidget();
  if (focus && page->isAncestorOf(focus)) return;
  // The first control of the page that takes the focus by Tab.
  for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
    // isVisibleTo asks whether the control would show once the page does, so a control also
    // qualifies while the window itself is still hidden.
    if (page->isAncestorOf(w) && w->isVisibleTo(page) && w->isEnabled() &&
        (w->focusPolicy() & Qt::TabFocus)) {
      w->setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

void TPageControl::FocusChanged(QWidget* now) {
  // Losing the focus to another window, and getting it back, is no move between pages.
  if (!now || now->window() != window()) return;
  QWidget* before = last_focus_;
  // Updated before any handler runs, so that a focus change made inside OnEnter is compared with
  // this widget and not with an older one.
  last_focus_ = now;
  for (int i = 0; i < count(); ++i) {
    auto* page = static_cast<TTabSheet*>(widget(i));
    // Moving between two edits of one page finds the old widget inside it too and runs nothing.
    // Going from the page to a button beside the page control and back does enter it again. A
    // previous widget that has been destroyed reads as null and counts as outside.
    if (page->isAncestorOf(now) && !(before && page->isAncestorOf(before)) && page->OnEnter)
      RunHandler([page] { page->OnEnter(page); });
  }
}

TListView::TListView(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(1);
  setHeaderHidden(true);
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Otherwise Qt would stretch the only column to the view's width, overriding SetColumnWidth and
  // leaving the horizontal scroll bar without use.
  header()->setStretchLastSection(false);
  // The selection stays as visible as with the focus.
  QPalette p = palette();
  p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
  p.setColor(QPalette::Inactive, QPalette::HighlightedText,
             p.color(QPalette::Active, QPalette::HighlightedText));
  setPalette(p);
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TListView::SelectionChanged);
}

std::string TListView::Caption(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  // topLevelItem gives null for a row out of range, which yields an empty caption.
  return item ? item->text(0).toStdString() : std::string();
}

void TListView::Add(const std::string& caption) {
  auto* item = new QTreeWidgetItem;
  item->setText(0, QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
  addTopLevelItem(item);
}

void TListView::Clear() { clear(); }

void TListView::BeginUpdate() {
  // Calls may nest: only the outermost pair switches redrawing off and on.
  if (update_depth_++ == 0) setUpdatesEnabled(false);
}

void TListView::EndUpdate() {
  // A surplus EndUpdate is ignored, so the depth never falls below zero.
  if (update_depth_ > 0 && --update_depth_ == 0) setUpdatesEnabled(true);
}

void TListView::AlphaSort() {
  // Taking the rows out drops the selection; with the signals blocked, OnChange does not run for
  // it. The former blocking state is put back at the end.
  const bool selected_signals = selectionModel()->blockSignals(true);
  std::vector<QTreeWidgetItem*> items;
  items.reserve(static_cast<std::size_t>(Count()));
  while (topLevelItemCount() > 0) items.push_back(takeTopLevelItem(topLevelItemCount() - 1));
  std::vector<std::pair<std::string, QTreeWidgetItem*>> keyed;
  keyed.reserve(items.size());
  // Captions are converted once here, so that the comparisons during the sort need no conversion
  // of their own.
  for (auto* item : items) keyed.emplace_back(item->text(0).toStdString(), item);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    return text::CompareStrLocale(a.first, b.first) < 0;
  });
  QList<QTreeWidgetItem*> sorted;
  sorted.reserve(static_cast<qsizetype>(keyed.size()));
  for (auto& [caption, item] : keyed) sorted.append(item);
  // takeTopLevelItem handed the items over to this method; adding them gives their ownership back
  // to the tree.
  addTopLevelItems(sorted);
  selectionModel()->blockSignals(selected_signals);
}

bool TListView::Selected(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  return item && item->isSelected();
}

void TListView::SetSelected(int row, bool selected) {
  QTreeWidgetItem* item = topLevelItem(row);
  // A row already in the wanted state is left alone, so no OnChange follows.
  if (!item || item->isSelected() == selected) return;
  if (selected) {
    // Selecting also makes the row current and releases the one selected before, which then
    // reports its loss through SelectionChanged.
    setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect);
  } else {
    item->setSelected(false);
  }
}

void TListView::MakeVisible(int row) {
  if (QTreeWidgetItem* item = topLevelItem(row))
    scrollToItem(item, QAbstractItemView::EnsureVisible);
}

int TListView::SelectedRow() const {
  const auto items = selectedItems();
  return items.isEmpty() ? -1 : indexOfTopLevelItem(items.first());
}

void TListView::SelectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  if (!OnChange) return;
  // Rows are reported by index, taken before any handler runs: a handler may change the
  // selection again, which reports its own changes.
  const auto rows = [](const QItemSelection& selection) {
    std::set<int> rows;
    // A selection lists one index per cell; the set reduces them to distinct rows in ascending
    // order.
    for (const QModelIndex& index : selection.indexes()) rows.insert(index.row());
    return rows;
  };
  // Moving the selection from row 2 to row 5 gives lost {2} and gained {5}, so OnChange runs with
  // 2, then with 5.
  const std::set<int> lost = rows(deselected), gained = rows(selected);
  for (const auto* rows : {&lost, &gained})
    for (int row : *rows)
      if (OnChange) RunHandler([&] { OnChange(this, row); });
}

TUpDown::TUpDown(QWidget* parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  for (QToolButton* arrow : {up_, down_}) {
    // Holding an arrow down repeats its click, and refusing the focus leaves the keyboard in the
    // edit box.
    arrow->setAutoRepeat(true);
    arrow->setFocusPolicy(Qt::NoFocus);
  }
  connect(up_, &QToolButton::clicked, this, [this] { Step(1); });
  connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
}

void TUpDown::SetPosition(int position) {
  // clamp requires min_ <= max_. SetMin and SetMax do not move the position themselves; a new
  // range takes effect at the next SetPosition or Step.
  position_ = std::clamp(position, min_, max_);
  if (associate_) associate_->SetText(std::to_string(position_));
}

void TUpDown::Step(int steps) {
  // The text the user typed counts as the start, so that the arrows continue from it.
  int typed = 0;
  // Text that is not an integer leaves the last position as the start. With the range 0..100, a
  // typed 250 first becomes 100, so a step down by 5 gives 95.
  if (associate_ && TryStrToInt(associate_->Text(), typed)) position_ = std::clamp(typed, min_, max_);
  // Computed in 64 bits so that a large increment cannot overflow before the clamp: from 98, a
  // step of 5 gives 103 and ends at 100.
  const long long next = static_cast<long long>(position_) + static_cast<long long>(steps) * increment_;
  SetPosition(static_cast<int>(std::clamp<long long>(next, min_, max_)));
}

void TUpDown::resizeEvent(QResizeEvent*) {
  const int half = height() / 2;
  // The lower arrow takes the odd pixel: a height of 21 splits into 10 and 11.
  up_->setGeometry(0, 0, width(), half);
  down_->setGeometry(0, half, width(), height() - half);
}

}  // namespace vcl

