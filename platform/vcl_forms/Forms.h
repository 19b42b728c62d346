// The class library's form as a top-level Qt widget, for a program's main window:
// - its window handle (messages' WindowHandle) delivers every message to WndProc, which a form
//   overrides to handle window messages and passes the rest on to the default handling;
// - the stay-on-top style can be switched while the window is shown: the form gets a new native
//   window with the new style and keeps its place, its widgets and their handles;
// - a right click shows PopupMenu; the window's system menu (GetSystemMenu) shows on Alt+Space and
//   on a right click with Shift held, since the window manager owns the title bar's menu;
// - Left, Top, Width and Height are the outer edges, ClientWidth and ClientHeight the inside.
#pragma once

#include <QWidget>
#include <functional>

#include "platform/messages/Messages.h"
#include "platform/system/NotifyEvent.h"

namespace vcl {

class TPopupMenu;

enum class TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(QObject* Sender, TCloseAction& Action)>;

class TForm : public QWidget {
 public:
  explicit TForm(QWidget* owner = nullptr);
  ~TForm() override;

  HWND Handle() const { return handle_; }

  int Left() const { return frameGeometry().x(); }
  int Top() const { return frameGeometry().y(); }
  void SetLeft(int left) { move(left, y()); }
  void SetTop(int top) { move(x(), top); }
  int Width() const { return frameGeometry().width(); }
  int Height() const { return frameGeometry().height(); }
  int ClientWidth() const { return width(); }
  int ClientHeight() const { return height(); }
  // A form with a single border cannot be sized by the user: these fix its size.
  void SetFixedClientSize(int width, int height) { setFixedSize(width, height); }

  bool StayOnTop() const { return windowFlags().testFlag(Qt::WindowStaysOnTopHint); }
  void SetStayOnTop(bool on);

  // Shown on a right click in the form or in a control that has no menu of its own.
  TPopupMenu* PopupMenu = nullptr;
  // Raised when the window is about to close; caNone keeps it open, caFree deletes the form.
  TCloseEvent OnClose;

  // Shows the window's system menu with its top left corner at x, y (screen pixels) and returns
  // when it has closed; the choice reaches WndProc as WM_SYSCOMMAND.
  void ShowSystemMenu(int x, int y);

 protected:
  // The default: before the system menu opens, its standard commands are enabled as the window's
  // state and style allow; then DefWindowProcA.
  virtual void WndProc(TMessage& Message);

  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void EnableSystemCommands(HMENU menu);

  HWND handle_;
};

// The primary screen's size in pixels (the class library's Screen.Width and Screen.Height).
int ScreenWidth();
int ScreenHeight();

}  // namespace vcl
