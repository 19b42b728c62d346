// The window functions that reach beyond this process's forms: finding a running copy's
// application window or the desktop's panel, showing, raising, measuring and stacking windows.
//
// A handle is one of:
// - a window of this process: messages' WindowHandle of a widget (its top-level window is meant);
// - this process's application window (vcl::Application->Handle()), which has no window;
// - a running copy's application window, from FindWindowA("TApplication", title): showing or
//   raising it asks that copy, through its socket, to raise its visible windows;
// - the desktop's panel, from FindWindowA("Shell_TrayWnd", ...): the window that the window
//   manager marks as a dock (wm::PanelRect), measured afresh at each call.
#pragma once

#include "platform/win/WinDef.h"

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(1);
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(-1);
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(-2);

// class_name "TApplication" (without regard to case) with a title: the application window of the
// copy that listens under that title and answers, this process's own if it is the one; null when
// none answers (a socket file left by a copy that was killed is no obstacle). "Shell_TrayWnd",
// whatever the title: the panel if there is one now. Anything else: null.
HWND FindWindowA(LPCSTR class_name, LPCSTR window_name);

// Raises and activates the window; for a running copy's application window, asks it to raise its
// visible windows. FALSE when the handle is none of the above or the copy does not answer.
BOOL BringWindowToTop(HWND window);

// For a window of this process: SW_HIDE hides it; SW_SHOW, SW_SHOWNORMAL and SW_RESTORE show it
// normal and activate it, SW_SHOWNA and SW_SHOWNOACTIVATE without activating it; the minimize and
// maximize commands do those. For a running copy's application window any showing command asks
// it to raise its visible windows, and SW_HIDE does nothing. Nothing happens to this process's
// application window or the panel. Returns whether the window was visible before (for a running
// copy: whether it answered).
BOOL ShowWindow(HWND window, int command);

// The frame's rectangle in screen pixels, for a window of this process or the panel. FALSE, and an
// all-zero rectangle, for any other handle or a panel that has gone.
BOOL GetWindowRect(HWND window, RECT* rect);

// For a window of this process. Unless SWP_NOZORDER: HWND_TOPMOST keeps it above other windows
// and HWND_NOTOPMOST lets it go (_NET_WM_STATE_ABOVE, kept over hiding and showing, the native
// window unchanged), HWND_TOP raises it, HWND_BOTTOM lowers it. Unless SWP_NOMOVE the frame's top
// left corner goes to x, y; unless SWP_NOSIZE the frame gets the size cx, cy. SWP_SHOWWINDOW and
// SWP_HIDEWINDOW show or hide it; a shown window is activated unless SWP_NOACTIVATE.
BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int cx, int cy, UINT flags);
