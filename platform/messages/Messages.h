// Window messages: hidden message windows with a window procedure, and SendMessage/PostMessage to
// them. Every window belongs to the main thread and its messages are handled on the main thread's
// event loop; a message sent from another thread waits until the main thread has handled it.
#pragma once

#include <functional>

#include "platform/win/WinDef.h"

class QObject;

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_INITMENUPOPUP = 0x0117;
constexpr UINT WM_MENUSELECT = 0x011F;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_DROPFILES = 0x0233;
constexpr UINT WM_USER = 0x0400;

// WM_SYSCOMMAND's commands, those of the system menu.
constexpr UINT SC_SIZE = 0xF000;
constexpr UINT SC_MOVE = 0xF010;
constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_MAXIMIZE = 0xF030;
constexpr UINT SC_CLOSE = 0xF060;
constexpr UINT SC_RESTORE = 0xF120;

constexpr LONG ERROR_INVALID_WINDOW_HANDLE = 1400;

// The class library's message record, handed to a window method; Result is what SendMessage
// returns.
struct TMessage {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  LRESULT Result;
};
using TWndMethod = std::function<void(TMessage& message)>;

// A new hidden window whose messages go to method (the class library's AllocateHWnd).
HWND AllocateHWnd(TWndMethod method);
// Destroys it: messages still queued for it are dropped, and a SendMessage waiting for it returns
// 0.
void DeallocateHWnd(HWND window);

// The window of a program object (a form), created on first ask and destroyed with the object. Its
// messages go to DefWindowProcA until a method is set.
HWND WindowHandle(QObject* object);
// The object of such a window; null for a hidden window or a handle that is no longer valid.
QObject* WindowObject(HWND window);
// Replaces the window's method (null: DefWindowProcA) and returns the one it had. A component
// that hooks a window this way keeps the method it got back and hands it every message it does
// not handle itself, with CallWindowMethod.
TWndMethod SetWindowMethod(HWND window, TWndMethod method);
// Gives message to method, or to DefWindowProcA when method is null (the class library's
// CallWindowProc for a kept window method).
void CallWindowMethod(const TWndMethod& method, HWND window, TMessage& message);

BOOL IsWindow(HWND window);

// Handles the message at once on the main thread, or waits for the main thread to handle it from
// any other; 0 for a window that is not valid. Without an application object, a message sent from
// another thread is not handled and gives 0.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Queues the message for the main thread's event loop and returns; FALSE
// (ERROR_INVALID_WINDOW_HANDLE) for a window that is not valid or when there is no application
// object.
BOOL PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// The default handling. For a window of a program object it is the one installed with
// SetObjectWindowDefaults (the window system's: closing, minimizing, moving; see WindowFunctions);
// without one, and for hidden windows, none of the messages above needs any, so it returns 0.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
using TDefWindowProc = LRESULT (*)(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void SetObjectWindowDefaults(TDefWindowProc proc);
