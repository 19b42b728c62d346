#include "platform/messages/WindowFunctions.h"

#include <QCursor>
#include <QWidget>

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
  QWidget* top = widget->window();
  top->raise();
  top->activateWindow();
  return TRUE;
}
