#include "rename/shellext/Main.h"

#include <QApplication>
#include <QPushButton>
#include <memory>

#include "platform/dragdrop/DropHandle.h"
#include "platform/files/FileQuery.h"
#include "platform/files/Paths.h"
#include "platform/menus/WinMenu.h"
#include "platform/shell/FileOperationUi.h"
#include "platform/shell/IdentitiesAhead.h"
#include "platform/shell_qt/QtFileOperationUi.h"
#include "platform/text/Utf8.h"
#include "platform/vcl_forms/Dialogs.h"
#include "rename/dialog/ChangeIt.h"
#include "rename/dialog/Procs.h"
#include "rename/engine/Brindlework_ShellRoutines.h"
#include "rename/engine/Settings.h"

std::string ProposedName;
std::string NextTimeName;

namespace {

constexpr const char* kTopItem = "Quillon...";

// The module uses the host's application object; once one is there, failing handlers of the
// dialog show in the error box and the file operation asks through Qt dialogs.
void UseHostApplication() {
  static bool done = false;
  if (done || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  vcl::UseErrorBox();
  shell::InstallQtUi();
  done = true;
}

// Holds the dialog for one command, destroyed however the command ends.
std::unique_ptr<TChangeItForm> CreateDialog(vcl::TTabSheet* TChangeItForm::*page) {
  UseHostApplication();
  auto form = std::make_unique<TChangeItForm>();
  form->PageControl->SetActivePage((*form).*page);
  return form;
}

// Watches the file operations of one command, whatever way it ends, so that the command can tell
// whether every file was dealt with.
class CommandOutcome {
 public:
  CommandOutcome()
      : watch_(std::make_shared<shell::OutcomeWatch>(shell::SharedCurrentUi())),
        previous_(shell::SetUi(watch_)) {}
  ~CommandOutcome() { shell::SetUi(previous_); }
  CommandOutcome(const CommandOutcome&) = delete;
  CommandOutcome& operator=(const CommandOutcome&) = delete;

  // S_FALSE: a file was left as it was (a failure, a declined replace, a cancel), as was told.
  HRESULT Result() const { return watch_->all_done() ? S_OK : S_FALSE; }

 private:
  std::shared_ptr<shell::OutcomeWatch> watch_;
  std::shared_ptr<shell::FileOperationUi> previous_;
};

// Releases a storage medium however Initialize ends.
struct MediumGuard {
  STGMEDIUM medium{TYMED_NULL, nullptr, nullptr};
  ~MediumGuard() { ReleaseStgMedium(&medium); }
};

}  // namespace

HRESULT TContextMenu::Initialize(LPCITEMIDLIST, IDataObject* lpdobj, HKEY) {
  return vcl::ComGuard([&] {
    FileList = std::make_unique<vcl::TStringList>();
    if (!lpdobj) return E_FAIL;
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    MediumGuard guard;
    const HRESULT result = lpdobj->GetData(&format, &guard.medium);
    if (FAILED(result)) return result;
    const auto drop = static_cast<HDROP>(guard.medium.hGlobal);
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    // Sized once, so that a selection of many thousand files is not copied as the list grows.
    std::size_t bytes = 0;
    for (UINT i = 0; i < count; ++i) bytes += DragQueryFileA(drop, i, nullptr, 0);
    FileList->Reserve(count, bytes);
    std::string name;
    for (UINT i = 0; i < count; ++i) {
      // Each name is read whole, whatever its length.
      const UINT length = DragQueryFileA(drop, i, nullptr, 0);
      name.resize(length + 1);
      name.resize(DragQueryFileA(drop, i, name.data(), length + 1));
      FileList->Add(name);
    }
    FileList->Sort();
    return S_OK;
  });
}

HRESULT TContextMenu::QueryContextMenu(HMENU Menu, UINT indexMenu, UINT idCmdFirst, UINT,
                                       UINT uFlags) {
  return vcl::ComGuard([&] {
    // Nothing to offer for an empty selection.
    if (uFlags == CMF_NORMAL || !FileList || FileList->Count() == 0) {
      return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
    }
    InsertMenuA(Menu, indexMenu, MF_STRING | MF_BYPOSITION, idCmdFirst + 0, kTopItem);
    HMENU popup = CreatePopupMenu();
    ModifyMenuA(Menu, indexMenu, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(popup),
                kTopItem);

    InsertMenuA(popup, 0, MF_STRING | MF_BYPOSITION, idCmdFirst + 1, "Change extension...");
    InsertMenuA(popup, 1, MF_STRING | MF_BYPOSITION, idCmdFirst + 4, "Rename...");
    InsertMenuA(popup, 2, MF_SEPARATOR | MF_BYPOSITION, 0, nullptr);

    const std::string first(FileList->Strings(0));
    int counter = 1;
    ProposedName =
        FindFreeName(first, ReadGenericName(), counter, ReadDigits(), ReadDivider(), *FileList);
    std::string rename_to = "Rename to \"" + std::string(files::NamePart(ProposedName)) + "\" ";
    if (FileList->Count() > 1) rename_to += "etc.";
    InsertMenuA(popup, 3, MF_STRING | MF_BYPOSITION, idCmdFirst + 2, rename_to.c_str());

    NextTimeName = NameForNextTime(first);
    const std::string next_time =
        "Next time rename to \"" + NextTimeName + ReadDivider() + "<Counter>.*\"";
    InsertMenuA(popup, 4, MF_STRING | MF_BYPOSITION, idCmdFirst + 3, next_time.c_str());

    const std::string information = FileList->Count() == 1
                                        ? std::string(files::NamePart(first)) + " (" +
                                              GetFileTypeName(first, FILE_ATTRIBUTE_NORMAL) + ")"
                                        : "<Multiple files>";
    InsertMenuA(popup, 5, MF_STRING | MF_BYPOSITION | MF_DISABLED, 0, information.c_str());
    InsertMenuA(popup, 5, MF_SEPARATOR | MF_BYPOSITION, 0, nullptr);
    SetMenuDefaultItem(popup, 6, TRUE);
    return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 5);
  });
}

HRESULT TContextMenu::PreviewCommands(shell::PreviewSink* sink) {
  shell::SetPreview(sink);
  return S_OK;
}

HRESULT TContextMenu::InvokeCommand(CMINVOKECOMMANDINFO* lpici) {
  if (!lpici) return E_INVALIDARG;
  // A verb given as a text is not ours. The whole pointer is looked at, not only its high word,
  // for a text's address may have a zero high word on a 64-bit system.
  if (!IS_INTRESOURCE(lpici->lpVerb)) return E_FAIL;
  const WORD offset = LOWORD(reinterpret_cast<std::uintptr_t>(lpici->lpVerb));
  if (offset > 4) return E_INVALIDARG;
  if (offset == 0) return S_OK;
  return vcl::ComGuard([&] {
    if (!FileList || FileList->Count() == 0) return E_FAIL;
    UseHostApplication();  // before the watch, which it would replace
    const CommandOutcome outcome;
    switch (offset) {
      case 1: {
        const auto form = CreateDialog(&TChangeItForm::TabSheetFileType);
        form->FillFileTypes();
        const std::string_view extension = files::ExtensionPart(FileList->Strings(0));
        form->EditExtension->SetText(
            std::string(extension.empty() ? extension : extension.substr(1)));
        form->EditExtension->setFocus();
        form->ShowModal();
        break;
      }
      case 2: {
        // The quick rename asks nothing: the identities that its file operation reads before the
        // first move are read while the form is made.
        const shell::IdentitiesAhead identities(
            static_cast<std::size_t>(FileList->Count()),
            [&](std::size_t i) { return (*FileList)[static_cast<int>(i)]; });
        const auto form = CreateDialog(&TChangeItForm::TabSheetFileNames);
        form->TabSheetFileNamesEnter(form.get());
        form->EditGenericName->SetText(ReadGenericName());
        form->ButtonOKClick(form->ButtonOK);
        break;
      }
      case 3:
        // The one command that only stores a setting: it must say when it could not.
        if (!settings::kGenericName.Write(NextTimeName)) return HRESULT_FROM_WIN32(ERROR_CANTWRITE);
        break;
      case 4: {
        const auto form = CreateDialog(&TChangeItForm::TabSheetFileNames);
        form->ShowModal();
        break;
      }
    }
    return outcome.Result();
  });
}

HRESULT TContextMenu::GetCommandString(UINT_PTR idCmd, UINT, UINT*, LPSTR pszName, UINT cchMax) {
  return vcl::ComGuard([&] {
    std::string help;
    switch (idCmd) {
      case 0:
      case 1:
        help = "Changes the extension of the selected file(s)";
        break;
      case 2:
        help = "Rename the selected file(s) to \"" + std::string(files::NamePart(ProposedName)) +
               "\" etc.";
        break;
      case 3:
        help = "Use this file name in the next rename operation";
        break;
      case 4:
        help = "Rename the selected file(s)";
        break;
      default:
        return E_INVALIDARG;
    }
    if (pszName) text::CopyCut(help, pszName, cchMax);
    return S_OK;
  });
}

namespace {

// The server's one factory, made when the module is loaded.
const auto* const kFactory = new vcl::TComObjectFactory(
    vcl::ComServer(), [] { return new TContextMenu; }, CLSID_QuillonContextMenu, "",
    "Quillon Shell Extension", vcl::TClassInstancing::ciMultiInstance);

// Unloading the module empties the remembered texts.
struct ModuleEnd {
  ~ModuleEnd() {
    ProposedName.clear();
    NextTimeName.clear();
  }
} const kModuleEnd;

}  // namespace
