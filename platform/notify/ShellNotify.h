// Shell_NotifyIconA: icons in the desktop's notification area (QSystemTrayIcon, over
// StatusNotifierItem or XEmbed). Clicks on an icon come back to the record's window as its callback
// message, with the icon's uID as wParam and the mouse message as lParam, as the shell reports
// them. A notification area over D-Bus has no double-click and opens an icon's menu itself: its
// activation (a left click) is reported as a left double-click, and the icon's menu is the one
// given with SetIconMenu.
#pragma once

#include <functional>

#include "platform/win/WinDef.h"

class QMenu;

constexpr DWORD NIM_ADD = 0x0;
constexpr DWORD NIM_MODIFY = 0x1;
constexpr DWORD NIM_DELETE = 0x2;

constexpr UINT NIF_MESSAGE = 0x1;
constexpr UINT NIF_ICON = 0x2;
constexpr UINT NIF_TIP = 0x4;

// The size of the record in its first, single-byte form on 32-bit Windows, which callers put in
// cbSize; the record here is laid out for this machine, so sizeof differs.
constexpr DWORD NOTIFYICONDATAA_V1_SIZE = 88;

struct NOTIFYICONDATAA {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  char szTip[64];  // UTF-8, ended by a null character
};

// NIM_ADD fails for an icon (hWnd, uID) already added, NIM_MODIFY and NIM_DELETE for one that is
// not. Where the desktop has no notification area (or it goes away), the icons are kept all the
// same and the calls succeed; an area that appears later shows them.
BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATAA* data);

namespace notify {

// The service behind Shell_NotifyIconA; tests put a recording one in its place.
class NotificationArea {
 public:
  virtual ~NotificationArea() = default;
  virtual BOOL Notify(DWORD message, const NOTIFYICONDATAA& data) = 0;
  // Whether the desktop shows the icons now; without it, an icon is kept but nobody sees it.
  virtual bool Available() const { return true; }
  // The menu that a desktop which opens an icon's menu itself shows for the icon (hWnd, uID).
  virtual void SetMenu(HWND /*window*/, UINT /*id*/, QMenu* /*menu*/) {}
  // changed runs on the main thread, after the event that made the desktop's notification area
  // appear or go away; null: nothing runs.
  virtual void WatchAvailability(std::function<void()> /*changed*/) {}
};

// The desktop's notification area, showing each handle's picture (platform/graphics).
NotificationArea& DesktopNotificationArea();

// Whether the service of Shell_NotifyIconA has somewhere to show icons.
bool NotificationAreaAvailable();

// Gives the icon (window, id) the menu that a desktop which opens an icon's menu itself shows for it
// (a notification area over D-Bus); null: none. Not owned, and it may go at any time. Elsewhere a
// right press on the icon is reported as ever and the program opens its menu.
void SetIconMenu(HWND window, UINT id, QMenu* menu);

// Runs changed whenever the desktop's notification area appears or goes away (a panel started or
// ended), so that a program can stay reachable; null: nothing runs.
void OnAvailabilityChange(std::function<void()> changed);

// Makes area the service of Shell_NotifyIconA (null: the desktop's) and returns the one it was.
NotificationArea* SetNotificationArea(NotificationArea* area);

}  // namespace notify
