// The shell's extension interfaces for context menus: the handler gets the selection through
// IShellExtInit and fills, explains and runs menu items through IContextMenu.
#pragma once

#include "platform/com/ObjIdl.h"
#include "platform/registry/WinReg.h"

struct ITEMIDLIST;
using LPCITEMIDLIST = const ITEMIDLIST*;

// QueryContextMenu's flags.
constexpr UINT CMF_NORMAL = 0x0000;
constexpr UINT CMF_DEFAULTONLY = 0x0001;
constexpr UINT CMF_VERBSONLY = 0x0002;
constexpr UINT CMF_EXPLORE = 0x0004;
constexpr UINT CMF_NOVERBS = 0x0008;
constexpr UINT CMF_CANRENAME = 0x0010;

// GetCommandString's kinds of text.
constexpr UINT GCS_VERBA = 0x0000;
constexpr UINT GCS_HELPTEXTA = 0x0001;
constexpr UINT GCS_VALIDATEA = 0x0002;

struct CMINVOKECOMMANDINFO {
  DWORD cbSize;
  DWORD fMask;
  HWND hwnd;
  // A command's offset in its low word with the rest zero, or a verb text.
  LPCSTR lpVerb;
  LPCSTR lpParameters;
  LPCSTR lpDirectory;
  int nShow;
  DWORD dwHotKey;
  HANDLE hIcon;
};

// lpVerb for a command given by its offset.
inline LPCSTR MAKEINTRESOURCEA(WORD offset) {
  return reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(offset));
}
// Whether lpVerb is an offset rather than a text: no bit above the low word is set.
inline bool IS_INTRESOURCE(LPCSTR verb) { return (reinterpret_cast<std::uintptr_t>(verb) >> 16) == 0; }

inline constexpr IID IID_IShellExtInit = {0x000214E8, 0x0000, 0x0000,
                                          {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IContextMenu = {0x000214E4, 0x0000, 0x0000,
                                         {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IShellExtInit : IUnknown {
  virtual HRESULT Initialize(LPCITEMIDLIST folder, IDataObject* data, HKEY prog_id) = 0;

 protected:
  ~IShellExtInit() = default;
};

struct IContextMenu : IUnknown {
  // Returns a success code whose code part is the number of identifiers used.
  virtual HRESULT QueryContextMenu(HMENU menu, UINT index, UINT first_id, UINT last_id,
                                   UINT flags) = 0;
  virtual HRESULT InvokeCommand(CMINVOKECOMMANDINFO* info) = 0;
  virtual HRESULT GetCommandString(UINT_PTR command, UINT type, UINT* reserved, LPSTR name,
                                   UINT size) = 0;

 protected:
  ~IContextMenu() = default;
};
