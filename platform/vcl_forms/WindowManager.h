// What the window manager does with a form's top-level window on X11, by the window-manager hints
// of freedesktop.org (EWMH): the frame it draws around the window, and whether the taskbar lists
// the window. On another platform (the offscreen one of the tests) the frame is Qt's idea of it and
// nothing is asked.
#pragma once

#include <QMargins>

class QByteArray;
class QWidget;

namespace wm {

// The frame's width on each side of window's client area (_NET_FRAME_EXTENTS). On X11 zero before
// the window manager has framed the window for the first time, and without a window manager.
QMargins FrameExtents(const QWidget* window);

// Whether a native event that the window received says that the window manager has changed the
// frame around it, typically because it has just framed the window.
bool IsFrameChange(const QByteArray& event_type, const void* message);

// Keeps window off the taskbar (_NET_WM_STATE_SKIP_TASKBAR), or lets the taskbar list it again.
// An unmapped window gets the state written on it, which Qt keeps when it maps the window; once
// mapped, only the window manager may change it, so it is asked to.
void SetSkipTaskbar(QWidget* window, bool skip, bool mapped);

}  // namespace wm
