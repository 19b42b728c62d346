// What the window manager does with a form's top-level window on X11, by the window-manager hints
// of freedesktop.org (EWMH): the frame it draws around the window, whether the taskbar and the
// pager list the window, whether it stays above others; and where the desktop's panel is. On
// another platform (the offscreen one of the tests) the frame is Qt's idea of it, nothing is asked
// and there is no panel.
//
// What the X server measures is in its own pixels; what these functions give is in Qt's (device
// independent) pixels, which the forms are placed in: with a scale factor of 2 a 28-pixel panel is
// 14 of them. Each screen keeps its origin in both.
#pragma once

#include <QMargins>
#include <QRect>
#include <optional>

class QByteArray;
class QWidget;

namespace wm {

// The frame's width on each side of window's client area (_NET_FRAME_EXTENTS). On X11 zero before
// the window manager has framed the window for the first time, and without a window manager.
QMargins FrameExtents(const QWidget* window);

// Whether a native event that the window received says that the window manager has changed the
// frame around it, typically because it has just framed the window.
bool IsFrameChange(const QByteArray& event_type, const void* message);

// Keeps window off the taskbar and the pager (_NET_WM_STATE_SKIP_TASKBAR and _SKIP_PAGER), or lets
// them list it again. An unmapped window gets the states written on it, which Qt keeps when it
// maps the window; once mapped, only the window manager may change them, so it is asked to.
void SetSkipTaskbar(QWidget* window, bool skip, bool mapped);

// Shows window on every desktop (workspace) or on the current one only: _NET_WM_DESKTOP of
// 0xFFFFFFFF, and _NET_WM_STATE_STICKY for the window managers that go by the state. Written on an
// unmapped window, asked of the window manager once it is mapped, as SetSkipTaskbar does.
void SetOnAllDesktops(QWidget* window, bool all, bool mapped);

// Keeps window above the others (_NET_WM_STATE_ABOVE), or not, the same way, on the native window
// it has: nothing is made anew. Whether the window is mapped is asked of the X server; a window
// that Qt is mapping but the window manager has not yet taken gets both the state and the request.
void SetAbove(QWidget* window, bool above);

// The panel of a monitor (monitor: its rectangle, as QScreen::geometry gives it): the viewable
// top-level window that the window manager marks as a dock (_NET_WM_WINDOW_TYPE_DOCK) whose centre
// is on that monitor, the largest if several are, found among the window manager's clients
// (_NET_CLIENT_LIST) and the root window's children. Its rectangle, border included, as the X
// server has it now; nothing when there is none.
std::optional<QRect> PanelRect(const QRect& monitor);
// The primary monitor's panel: the desktop's panel.
std::optional<QRect> PanelRect();

}  // namespace wm
