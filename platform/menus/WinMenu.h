// Menu handles and the functions that build, read and show them. A menu is an ordered list of
// items: strings (with an identifier, or opening a submenu), separators. Each item has state flags
// (checked, disabled, grayed) and a menu may have one default item, drawn in bold. An item is
// addressed by its identifier (MF_BYCOMMAND, searched through submenus too) or by its position
// (MF_BYPOSITION). Menus belong to the main thread.
#pragma once

#include <string>

#include "platform/messages/Messages.h"  // the system menu's SC_ commands
#include "platform/win/WinDef.h"

constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_HILITE = 0x0080;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_DEFAULT = 0x1000;

constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

constexpr UINT GMDI_USEDISABLED = 0x0001;
constexpr UINT GMDI_GOINTOPOPUPS = 0x0002;

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and its submenus. A submenu removed with RemoveMenu is not destroyed.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);

// Inserts before the item given by position (MF_BYPOSITION; past the end appends) or by command.
// With MF_POPUP, id is the submenu's HMENU; with MF_SEPARATOR, text is not used.
BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR text);
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text);
// Replaces the item's kind, identifier, text and flags.
BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR text);
// Removes the item; DeleteMenu also destroys the submenu it opens.
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);

// -1 for an invalid handle.
int GetMenuItemCount(HMENU menu);
// The identifier of the item at position; 0xFFFFFFFF for a submenu item or a bad position.
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
// Copies the item's text into buffer (cut to size - 1 bytes, never inside a UTF-8 sequence, and
// terminated) and returns the bytes copied; with a null buffer, the text's length. 0 when there
// is no such item.
int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags);
namespace menus {
// The item's whole text (GetMenuStringA without a buffer to size).
std::string ItemText(HMENU menu, UINT item, UINT flags);
}  // namespace menus
// The item's flags (MF_CHECKED, MF_DISABLED, MF_GRAYED, MF_SEPARATOR, MF_POPUP, MF_DEFAULT ...);
// 0xFFFFFFFF when there is no such item.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// Return the previous state (MF_CHECKED / MF_ENABLED, MF_GRAYED, MF_DISABLED), or 0xFFFFFFFF.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
// item -1 (as UINT) clears the default.
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT by_position);
UINT GetMenuDefaultItem(HMENU menu, UINT by_position, UINT flags);

// The window's system menu, made on first ask with the standard commands (Restore, Move, Size,
// Minimize, Maximize, a separator, Close). revert TRUE puts the standard menu back and returns
// null. Destroyed with the window.
HMENU GetSystemMenu(HWND window, BOOL revert);
// Whether menu is window's system menu.
BOOL IsSystemMenu(HWND window, HMENU menu);

// Shows the menu as a popup at x, y (screen pixels) and returns when it has closed. Before the
// menu and each submenu opens, window gets WM_INITMENUPOPUP (wParam the menu, LOWORD(lParam) its
// position in its parent, HIWORD(lParam) TRUE for the window's system menu); while an item is
// pointed at, WM_MENUSELECT (LOWORD(wParam) its identifier or, for a submenu item, its position;
// HIWORD(wParam) its flags; lParam the menu); TPM_NONOTIFY sends neither. With TPM_RETURNCMD the
// chosen identifier is returned (0 for none); otherwise the choice is posted to window as
// WM_SYSCOMMAND for its system menu, WM_COMMAND for any other, and the result is whether an item
// was chosen. window may be null (no messages). An item that is disabled but not grayed is drawn
// as normal text that cannot be chosen. Needs a Qt application object.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND window,
                    const void* rect);
