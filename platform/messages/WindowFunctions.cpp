/*
 * Answers pointer and foreground requests through Qt and supplies default message handling for
 * top-level widgets. Once InstallWindowDefaults has registered WidgetDefaults, DefWindowProcA
 * passes it the messages of windows that have a live object, and it turns the handle back into a
 * widget to act on.
 */
#include "platform/messages/WindowFunctions.h"

#include <QCursor>
#include <QWidget>
#include <QWindow>

#include "platform/messages/Messages.h"

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  const QPoint position = QCursor::pos();
  *point = {position.x(), position.y()};
  return TRUE;
}

BOOL SetForegroundWindow(HWND window) {
  auto* widget = qobject_cast<QWidget*>(WindowObject(window));
  if (!widget) return FALSE;
  // The handle may be that of a child control; its enclosing top-level window is the one raised.
  QWidget* top = widget->window();
  top->raise();
  top->activateWindow();
  return TRUE;
}

namespace {

// A window fixed in one direction only, say 300x200 to 300x400, still counts as sizeable.
bool Sizeable(const QWidget* window) { return window->minimumSize() != window->maximumSize(); }

LRESULT WidgetDefaults(HWND handle, UINT message, WPARAM wparam, LPARAM) {
  // Only a window has a frame to close, minimize or move; a control inside one has none.
  auto* window = qobject_cast<QWidget*>(WindowObject(handle));
  if (!window || !window->isWindow()) return 0;
  if (message == WM_CLOSE) {
    window->close();
    return 0;
  }
  if (message != WM_SYSCOMMAND) return 0;
  // The low four bits of the command are the system's own.
  switch (wparam & 0xFFF0) {
    // A command of 0xF063 is masked to 0xF060 and lands here; sending WM_CLOSE lets the window's
    // own method handle it first.
    case SC_CLOSE: SendMessageA(handle, WM_CLOSE, 0, 0); break;
    case SC_MINIMIZE: window->showMinimized(); break;
    case SC_MAXIMIZE:
      if (Sizeable(window) && (window->windowFlags() & Qt::WindowMaximizeButtonHint))
        window->showMaximized();
      break;
    case SC_RESTORE: window->showNormal(); break;
    case SC_MOVE:
      // The native window is null until Qt has created it, and then there is nothing to move.
      if (window->windowHandle()) window->windowHandle()->startSystemMove();
      break;
    case SC_SIZE:
      if (Sizeable(window) && window->windowHandle())
        window->windowHandle()->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
      break;
    default: break;
  }
  return 0;
}

}  // namespace

void InstallWindowDefaults() { SetObjectWindowDefaults(WidgetDefaults); }
