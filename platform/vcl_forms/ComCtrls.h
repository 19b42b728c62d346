// The page control and the list view, with the class library's behaviours:
// - a page's OnEnter runs when the keyboard focus moves into the page from outside it (not when
//   the window is merely activated again), a page's tab can be hidden while the others stay, and
//   the page control's OnChange runs only for a change of page made by the user;
// - the list view is a report view with one column and no headers, one selected row that stays
//   visible without the focus, an OnChange for each row whose selection changes (the row that
//   loses it before the row that gains it), redrawing held while it is filled, and sorting by the
//   user's locale with regard to case;
// - the up-down arrows take their start from the text of the edit box they are bound to, step by
//   Increment within Min..Max without wrapping, and write the position back as plain digits.
#pragma once

#include <QPointer>
#include <QToolButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl_forms/StdCtrls.h"

namespace vcl {

class TPageControl;

class TTabSheet : public QWidget {
 public:
  TTabSheet(TPageControl* owner, const QString& caption);
  TPageControl* PageControl() const { return owner_; }
  bool TabVisible() const;
  void SetTabVisible(bool visible);
  TNotifyEvent OnEnter;

 private:
  TPageControl* owner_;
};

class TPageControl : public QTabWidget {
 public:
  explicit TPageControl(QWidget* parent);
  ~TPageControl() override;
  TTabSheet* ActivePage() const;
  // Changing the page in code raises no OnChange, as in the class library.
  void SetActivePage(TTabSheet* page);
  // Moves the keyboard focus into the active page unless it is there already, which enters it.
  void FocusActivePage();
  TNotifyEvent OnChange;

 private:
  friend class TTabSheet;
  void FocusChanged(QWidget* now);

  bool changing_in_code_ = false;
  QPointer<QWidget> last_focus_;  // the last widget of this window that had the focus
};

class TListView : public QTreeWidget {
 public:
  explicit TListView(QWidget* parent);

  int Count() const { return topLevelItemCount(); }
  std::string Caption(int row) const;
  void Add(const std::string& caption);
  void Clear();
  // Redrawing is held from BeginUpdate to EndUpdate.
  void BeginUpdate();
  void EndUpdate();
  // Rows in the order of their captions, by the user's locale with regard to case.
  void AlphaSort();

  bool Selected(int row) const;
  void SetSelected(int row, bool selected);
  // Scrolls so that the row is wholly visible.
  void MakeVisible(int row);
  // The index of the selected row, or -1.
  int SelectedRow() const;

  int ColumnWidth() const { return columnWidth(0); }
  void SetColumnWidth(int width) { setColumnWidth(0, width); }

  // Row is the index of the row whose state changed.
  std::function<void(QObject* sender, int row)> OnChange;

 private:
  void SelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
  int update_depth_ = 0;
};

class TUpDown : public QWidget {
 public:
  explicit TUpDown(QWidget* parent);

  void SetAssociate(TEdit* edit) { associate_ = edit; }
  void SetMin(int min) { min_ = min; }
  void SetMax(int max) { max_ = max; }
  void SetIncrement(int increment) { increment_ = increment; }
  int Position() const { return position_; }
  void SetPosition(int position);

  // What a click on the upper (steps > 0) or lower arrow does.
  void Step(int steps);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QToolButton* up_;
  QToolButton* down_;
  QPointer<TEdit> associate_;
  int min_ = 0, max_ = 100, increment_ = 1, position_ = 0;
};

}  // namespace vcl
