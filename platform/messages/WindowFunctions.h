// The window functions that need the window system: the pointer's position and bringing a form to
// the front. A form's handle is messages' WindowHandle of its widget.
#pragma once

#include "platform/win/WinDef.h"

// The pointer's position in screen pixels.
BOOL GetCursorPos(POINT* point);
// Raises and activates the form's window, as far as the window manager allows; FALSE for a handle
// that is not a widget's window.
BOOL SetForegroundWindow(HWND window);

// Makes DefWindowProcA do for the window of a top-level widget what the window system does by
// default: WM_CLOSE closes it; WM_SYSCOMMAND's SC_CLOSE sends WM_CLOSE, SC_MINIMIZE, SC_MAXIMIZE
// and SC_RESTORE change its state, SC_MOVE and SC_SIZE start a move or a resize with the mouse,
// handed to the window manager. A window of fixed size is neither maximized nor resized. A program
// calls it once; calling it again does no harm.
void InstallWindowDefaults();
