// What the file manager's shell does with context-menu handlers: finds those registered for all
// files, loads their servers, hands them the selection, lets them fill a menu, asks them for help
// texts and runs the chosen command.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/InprocModule.h"
#include "platform/com/ShlObj.h"
#include "platform/shell/FileOperationPreview.h"
#include "platform/text/OutputText.h"
#include "platform/text/PackedTexts.h"
#include "platform/vcl/Classes.h"

namespace shellmenu {

struct RegisteredHandler {
  std::string name;   // the subkey below *\shellex\ContextMenuHandlers
  std::string clsid;  // its default value, or its own name when that is a class identifier
};

// The handlers registered for all files, in the order of their key names.
std::vector<RegisteredHandler> RegisteredHandlers();

// The selection as the shell hands it to a handler: a data object that offers the files as a drop
// handle (CF_HDROP), each as the shell names the entry: absolute, and without a trailing slash, so
// that "link/" (as shell completion types a link to a folder) is the link itself, not what it
// leads to. The caller owns the one reference.
IDataObject* MakeSelection(vcl::TStringList files);
// The entries of that selection, as the data object hands them over.
std::shared_ptr<const text::PackedTexts> SelectionEntries(vcl::TStringList files);

// Server modules by file, kept loaded from one menu to the next by a host that serves many; a
// module goes when its entry is dropped and it allows it.
using ModuleCache = std::map<std::string, std::shared_ptr<com::InprocModule>>;

class ContextMenu {
 public:
  // Loads each registered handler, hands it files and lets it add its items (with flags) at the
  // end of a new popup menu. A handler that fails is left out and named in Problems(). The servers
  // are taken from modules and added to it, when given.
  explicit ContextMenu(vcl::TStringList files, UINT flags = CMF_EXPLORE,
                       ModuleCache* modules = nullptr);
  ContextMenu(const ContextMenu&) = delete;
  ContextMenu& operator=(const ContextMenu&) = delete;
  // Releases the handlers and unloads the servers that allow it.
  ~ContextMenu();

  HMENU Menu() const { return menu_; }
  const std::vector<std::string>& Problems() const { return problems_; }

  // The menu identifier of a handler's command offset; the handler is named, or the first one
  // that added items. Nothing when no such handler or offset exists.
  std::optional<UINT> Identifier(UINT offset, const std::string& handler = {}) const;
  // The help text of the item with that identifier, as its handler gives it; nothing when no
  // handler owns the identifier or the handler refuses.
  std::optional<std::string> HelpText(UINT id) const;
  // The name of the handler that owns the identifier, and the identifier's offset among its
  // commands; nothing when no handler owns it.
  std::optional<std::pair<std::string, UINT>> Command(UINT id) const;
  // Runs the command with that identifier; E_INVALIDARG when no handler owns it.
  HRESULT Invoke(UINT id) const;
  // Runs it with its file operations previewed into sink (FileOperationPreview.h): nothing
  // moves. E_NOINTERFACE from a handler that cannot preview its commands.
  HRESULT Preview(UINT id, shell::PreviewSink* sink) const;
  // The selection as the handlers were given it.
  const text::PackedTexts& Selection() const { return *selection_; }

 private:
  struct Loaded;
  const Loaded* Owner(UINT id) const;

  HMENU menu_;
  std::shared_ptr<const text::PackedTexts> selection_;
  std::vector<std::unique_ptr<Loaded>> handlers_;
  std::vector<std::string> problems_;
};

// The menu to show for menu: when its one item opens a submenu, that submenu, so that the user
// picks a command at once instead of opening a menu of one entry first. The items, their
// identifiers and help texts are the handler's own.
HMENU ShownMenu(HMENU menu);

// The menu as text: one line per item in menu order, a submenu's items indented by two blanks, a
// separator as "-", and after a tab the words "disabled", "default" and "popup" that apply. Each
// item's text as shown gives it (escaped for a terminal, exact for a pipe or a file).
std::string PrintMenu(HMENU menu, const text::OutputText& shown);

}  // namespace shellmenu
