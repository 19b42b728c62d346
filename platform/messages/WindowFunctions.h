// The window functions that need the window system: the pointer's position and bringing a form to
// the front. A form's handle is messages' WindowHandle of its widget.
#pragma once

#include "platform/win/WinDef.h"

struct POINT {
  LONG x;
  LONG y;
};

// The pointer's position in screen pixels.
BOOL GetCursorPos(POINT* point);
// Raises and activates the form's window, as far as the window manager allows; FALSE for a handle
// that is not a widget's window.
BOOL SetForegroundWindow(HWND window);
