// The context-menu handler: the "Quillon..." submenu that the file manager's host shows for the
// selected files, and the in-process server that makes it.
#pragma once

#include <string>

#include "platform/com/ComServ.h"
#include "rename/shellext/ClassId.h"
#include "rename/shellext/PreviewCommands.h"

class TContextMenu : public vcl::TComObjectWith<IContextMenu, IShellExtInit, IPreviewCommands> {
 public:
  HRESULT Initialize(LPCITEMIDLIST pidlFolder, IDataObject* lpdobj, HKEY hKeyProgID) override;
  HRESULT QueryContextMenu(HMENU Menu, UINT indexMenu, UINT idCmdFirst, UINT idCmdLast,
                           UINT uFlags) override;
  HRESULT InvokeCommand(CMINVOKECOMMANDINFO* lpici) override;
  HRESULT GetCommandString(UINT_PTR idCmd, UINT uType, UINT* pwReserved, LPSTR pszName,
                           UINT cchMax) override;
  HRESULT PreviewCommands(shell::PreviewSink* sink) override;
};

// Shared by every handler of the process: the name the first file would get, for the help text,
// and the generic name taken from the first file, for the next-time command.
extern std::string ProposedName;
extern std::string NextTimeName;
