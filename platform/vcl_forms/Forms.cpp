#include "platform/vcl_forms/Forms.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>

#include "platform/menus/Menus.h"
#include "platform/menus/WinMenu.h"
#include "platform/messages/WindowFunctions.h"
#include "platform/system/HandleException.h"

namespace vcl {

TForm::TForm(QWidget* owner) : QWidget(owner, Qt::Window), handle_(WindowHandle(this)) {
  InstallWindowDefaults();
  SetWindowMethod(handle_, [this](TMessage& message) { WndProc(message); });
  auto* system_menu = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
  connect(system_menu, &QShortcut::activated, this, [this] {
    const QPoint at = mapToGlobal(QPoint(0, 0));
    ShowSystemMenu(at.x(), at.y());
  });
}

TForm::~TForm() {
  // Messages that still arrive while the form is taken down get the default handling.
  SetWindowMethod(handle_, nullptr);
}

void TForm::SetStayOnTop(bool on) {
  if (on == StayOnTop()) return;
  const bool shown = isVisible();
  const bool active = isActiveWindow();
  const QPoint place = pos();
  if (shown) hide();
  // On X11, Qt changes the style of the native window it has and the window loses its mark as a
  // drop target on the way. A native window made anew has every mark the first one had.
  if (testAttribute(Qt::WA_WState_Created)) destroy();
  setWindowFlag(Qt::WindowStaysOnTopHint, on);
  move(place);
  if (shown) show();
  if (active) activateWindow();
}

void TForm::ShowSystemMenu(int x, int y) {
  HMENU menu = GetSystemMenu(handle_, FALSE);
  if (menu) TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, x, y, 0, handle_, nullptr);
}

void TForm::WndProc(TMessage& Message) {
  if (Message.Msg == WM_INITMENUPOPUP && HIWORD(static_cast<std::uintptr_t>(Message.LParam)) &&
      IsSystemMenu(handle_, reinterpret_cast<HMENU>(Message.WParam)))
    EnableSystemCommands(reinterpret_cast<HMENU>(Message.WParam));
  Message.Result = DefWindowProcA(handle_, Message.Msg, Message.WParam, Message.LParam);
}

void TForm::EnableSystemCommands(HMENU menu) {
  const bool sizeable = minimumSize() != maximumSize();
  const bool minimized = isMinimized();
  const bool maximized = isMaximized();
  const auto enable = [menu](UINT command, bool on) {
    EnableMenuItem(menu, command, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
  };
  enable(SC_RESTORE, minimized || maximized);
  enable(SC_MOVE, !maximized);
  enable(SC_SIZE, sizeable && !maximized && !minimized);
  enable(SC_MINIMIZE, windowFlags().testFlag(Qt::WindowMinimizeButtonHint) && !minimized);
  enable(SC_MAXIMIZE,
         sizeable && windowFlags().testFlag(Qt::WindowMaximizeButtonHint) && !maximized);
}

void TForm::closeEvent(QCloseEvent* event) {
  TCloseAction action = TCloseAction::caHide;
  // A failing handler is reported and the window closes all the same: a broken settings store
  // must not keep the user from closing the program.
  if (OnClose) RunHandler([&] { OnClose(this, action); });
  switch (action) {
    case TCloseAction::caNone: event->ignore(); return;
    case TCloseAction::caMinimize:
      event->ignore();
      showMinimized();
      return;
    case TCloseAction::caFree: deleteLater(); break;
    case TCloseAction::caHide: break;
  }
  event->accept();
}

void TForm::contextMenuEvent(QContextMenuEvent* event) {
  const QPoint at = event->globalPos();
  if (event->modifiers() & Qt::ShiftModifier) {
    ShowSystemMenu(at.x(), at.y());
  } else if (PopupMenu) {
    PopupMenu->Popup(at.x(), at.y());
  } else {
    event->ignore();
    return;
  }
  event->accept();
}

int ScreenWidth() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().width() : 0;
}

int ScreenHeight() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().height() : 0;
}

}  // namespace vcl
