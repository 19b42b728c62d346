/*
 * Builds a context menu for a selection of files by loading the registered shell handlers in
 * process and letting them add items to one popup menu, then describes, previews, runs or prints
 * those items. The constructor wraps the paths in a data object and takes each handler through its
 * class factory, Initialize and QueryContextMenu. Handlers that succeed get consecutive identifier
 * ranges, and the later calls depend on them: Owner maps an identifier back to its handler, which
 * is then given only the offset within its range. A handler that fails adds a line to problems_
 * and the loop goes on.
 */
#include "tools/shellmenu/ContextMenuHost.h"

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>

#include "platform/com/ComPtr.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/InprocModule.h"
#include "platform/com/RefCounted.h"
#include "platform/dragdrop/DropHandle.h"
#include "platform/menus/WinMenu.h"
#include "platform/vcl/Registry.h"
#include "rename/shellext/PreviewCommands.h"

namespace shellmenu {
namespace {

using com::ComPtr;

constexpr const char* kHandlersKey = "*\\shellex\\ContextMenuHandlers";
// The first identifier handed to handlers; 0 means "no command" to TrackPopupMenu.
constexpr UINT kFirstId = 1;
// The upper bound is the same for each handler while the lower one moves up. It fits in 16 bits,
// as does an offset below it, which Invoke needs when it packs the offset into a WORD.
constexpr UINT kLastId = 0x7FFF;

// The default value of a key below HKEY_CLASSES_ROOT, when it is a text.
std::optional<std::string> ReadDefault(const std::string& key) {
  vcl::TRegistry reg(KEY_READ);
  reg.SetRootKey(HKEY_CLASSES_ROOT);
  if (!reg.OpenKeyReadOnly(key) || !reg.ValueExists("")) return std::nullopt;
  const vcl::TRegDataType type = reg.GetDataType("");
  // A missing default and one of another type both give nullopt, but an empty text comes back as
  // an empty string, so the constructor tests for that as well.
  if (type != vcl::rdString && type != vcl::rdExpandString) return std::nullopt;
  return reg.ReadString("");
}

// The selection as the shell offers it: a data object with one format, CF_HDROP, whose drop
// handle each GetData makes anew and the receiver releases through the medium.
class DropDataObject final : public com::RefCounted<IDataObject, IID_IDataObject> {
 public:
  explicit DropDataObject(std::shared_ptr<const text::PackedTexts> files)
      : files_(std::move(files)) {}

  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (!format || !medium) return E_INVALIDARG;
    const HRESULT offered = QueryGetData(format);
    if (FAILED(offered)) return offered;
    // The medium carries a DropRelease as its release object, so ReleaseStgMedium releases that
    // instead of freeing the handle itself, and DragFinish runs once, when the last reference
    // goes.
    HDROP drop = dragdrop::MakeDrop(files_);  // shares the list: a selection is never copied
    *medium = STGMEDIUM{TYMED_HGLOBAL, drop, new DropRelease(drop)};
    return S_OK;
  }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC* format) override {
    if (!format) return E_INVALIDARG;
    if (format->cfFormat != CF_HDROP || format->dwAspect != DVASPECT_CONTENT) return DV_E_FORMATETC;
    // tymed is a mask, so a request for TYMED_HGLOBAL | TYMED_ISTREAM passes and is answered with
    // a global handle.
    if (!(format->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
    return S_OK;
  }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

 private:
  // Frees one drop handle when the medium that holds it is released.
  class DropRelease final : public com::RefCounted<IUnknown, IID_IUnknown> {
   public:
    explicit DropRelease(HDROP drop) : drop_(drop) {}
    ~DropRelease() override { DragFinish(drop_); }

   private:
    HDROP drop_;
  };

  std::shared_ptr<const text::PackedTexts> files_;
};

// The path without its trailing slashes.
std::string_view Trimmed(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // The loop stops at one character, so "/" stays "/" and "//" becomes "/", while "/a/b//" gives
  // "/a/b". The result is a view into the caller's text and must not outlive it.
  return path;
}

// An empty path does not count as relative, so it stays empty instead of turning into the current
// folder.
bool IsRelative(std::string_view path) { return !path.empty() && path.front() != '/'; }

// The current folder with a slash at its end, or "" when it cannot be read.
std::string CurrentFolder() {
  std::error_code error;
  std::string folder = std::filesystem::current_path(error).string();
  if (error) return "";
  // When the current folder is the root it already ends in a slash, and a second one would give
  // paths such as "//a".
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

std::shared_ptr<const text::PackedTexts> SelectionEntries(vcl::TStringList files) {
  // The entry paths end to end in one list, sized once; the current folder is asked for once.
  std::optional<std::string> folder;
  std::size_t bytes = 0;
  bool as_given = true;
  // This pass measures, and also decides whether the list can be taken whole. With the current
  // folder "/home/u/", the entries "a/" and "/x/b" need 1 + 8 and 4 bytes, 13 in all. It also
  // fills folder whenever a relative path occurs, which the second loop relies on when it
  // dereferences it.
  for (const std::string_view file : files) {
    const std::string_view trimmed = Trimmed(file);
    if (IsRelative(trimmed) && !folder) folder = CurrentFolder();
    bytes += trimmed.size() + (IsRelative(trimmed) ? folder->size() : 0);
    as_given = as_given && trimmed.size() == file.size() && !IsRelative(trimmed);
  }
  // A file manager gives entry paths already: they are taken as they are, not copied.
  if (as_given) return std::make_shared<text::PackedTexts>(files.TakeTexts());
  auto entries = std::make_shared<text::PackedTexts>();
  entries->Reserve(static_cast<std::size_t>(files.Count()), bytes);
  std::string scratch;
  for (const std::string_view file : files) {
    const std::string_view trimmed = Trimmed(file);
    if (IsRelative(trimmed)) {
      // If the current folder could not be read, the prefix is empty and the path stays relative.
      entries->Add(scratch.assign(*folder).append(trimmed));
    } else {
      entries->Add(trimmed);
    }
  }
  return entries;
}

// A bare pointer is returned, so releasing it falls to the caller.
IDataObject* MakeSelection(vcl::TStringList files) {
  return new DropDataObject(SelectionEntries(std::move(files)));
}

std::vector<RegisteredHandler> RegisteredHandlers() {
  const registry::ReadSnapshot snapshot;
  std::vector<RegisteredHandler> handlers;
  vcl::TRegistry reg(KEY_READ);
  reg.SetRootKey(HKEY_CLASSES_ROOT);
  if (!reg.OpenKeyReadOnly(kHandlersKey)) return handlers;
  std::vector<std::string> names;
  reg.GetKeyNames(names);
  for (const std::string& name : names) {
    std::string clsid = ReadDefault(std::string(kHandlersKey) + "\\" + name).value_or("");
    // The subkey may itself be named by the class identifier, so the name stands in when the
    // default value is no GUID. If neither is one, the constructor reports the entry as a problem.
    if (!GuidFromString(clsid)) clsid = name;
    handlers.push_back({name, clsid});
  }
  return handlers;
}

// One handler that joined the menu, with the identifiers from first up to but not including first
// + count. The handler's code lives in the module, so each entry holds its own share of it.
struct ContextMenu::Loaded {
  std::string name;
  std::shared_ptr<com::InprocModule> module;
  ComPtr<IContextMenu> handler;
  UINT first = 0;
  UINT count = 0;

  ~Loaded() {
    handler.reset();  // before the module may go
  }
};

ContextMenu::ContextMenu(vcl::TStringList files, UINT flags, ModuleCache* cache)
    : menu_(CreatePopupMenu()), selection_(SelectionEntries(std::move(files))) {
  ComPtr<IDataObject> data(new DropDataObject(selection_));
  // Without a cache from the caller, this one still lets handlers in the same file share a module.
  // It ends with the constructor, after which the shares held in handlers_ keep the modules.
  ModuleCache own;
  ModuleCache& modules = cache ? *cache : own;
  UINT next = kFirstId;
  for (const RegisteredHandler& registered : RegisteredHandlers()) {
    const auto problem = [&](const std::string& what) {
      problems_.push_back(registered.name + ": " + what);
    };
    const std::optional<GUID> clsid = GuidFromString(registered.clsid);
    if (!clsid) {
      problem("\"" + registered.clsid + "\" is not a class identifier");
      continue;
    }
    const std::optional<std::string> path =
        ReadDefault("CLSID\\" + registered.clsid + "\\InprocServer32");
    if (!path || path->empty()) {
      problem("class " + registered.clsid + " is not registered");
      continue;
    }
    auto loaded = std::make_unique<Loaded>();
    loaded->name = registered.name;
    const std::string file = com::UnquoteServerPath(*path);
    try {
      // The lookup creates an empty slot, and if loading throws, the slot stays empty, so a later
      // handler from the same file tries the load again.
      auto& module = modules[file];
      if (!module) module = std::make_shared<com::InprocModule>(file);
      loaded->module = module;
    } catch (const std::exception& error) {
      problem(error.what());
      continue;
    }
    IClassFactory* factory_pointer = nullptr;
    // From here each step runs only if the one before succeeded, and one check at the end handles
    // a failure from any of them. The factory and init pointers are declared after loaded, so they
    // are released before it gives up its share of the module.
    HRESULT result = loaded->module->GetClassObject(*clsid, IID_IClassFactory,
                                                    reinterpret_cast<void**>(&factory_pointer));
    ComPtr<IClassFactory> factory(factory_pointer);
    IShellExtInit* init_pointer = nullptr;
    if (SUCCEEDED(result)) {
      result = factory->CreateInstance(nullptr, IID_IShellExtInit,
                                       reinterpret_cast<void**>(&init_pointer));
    }
    ComPtr<IShellExtInit> init(init_pointer);
    if (SUCCEEDED(result)) result = init->Initialize(nullptr, data.get(), nullptr);
    IContextMenu* menu_pointer = nullptr;
    if (SUCCEEDED(result)) {
      result = init->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&menu_pointer));
    }
    loaded->handler.reset(menu_pointer);
    const int items_before = GetMenuItemCount(menu_);
    if (SUCCEEDED(result)) {
      // The current item count is the insert position, so new items go after those of earlier
      // handlers.
      result = loaded->handler->QueryContextMenu(menu_, static_cast<UINT>(items_before), next,
                                                 kLastId, flags);
    }
    // With 5 items before and 3 added, position 5 is deleted three times, since the later items
    // move up after each deletion.
    if (FAILED(result)) {
      // What a failing handler inserted before it failed would be dead items: they go.
      while (GetMenuItemCount(menu_) > items_before)
        DeleteMenu(menu_, static_cast<UINT>(items_before), MF_BYPOSITION);
      problem(com::TakeErrorDescription().value_or("the handler failed (" +
                                                   com::HResultText(result) + ")"));
      continue;
    }
    loaded->first = next;
    // On success the code part of the result is the number of identifiers to reserve. If the first
    // handler returns 3, it owns 1 to 3 and the next starts at 4. One that returns 0 stays in
    // handlers_ but owns no identifier.
    loaded->count = HRESULT_CODE(result);
    next += loaded->count;
    handlers_.push_back(std::move(loaded));
  }
}

ContextMenu::~ContextMenu() {
  // The menu goes first, while the handlers that filled it are still loaded.
  DestroyMenu(menu_);
  handlers_.clear();
}

std::optional<UINT> ContextMenu::Identifier(UINT offset, const std::string& handler) const {
  for (const auto& loaded : handlers_) {
    // With no name given, the first handler that owns any commands is used. Otherwise the first
    // with that name decides alone: an offset beyond its count gives nullopt, and a later handler
    // of the same name is not tried.
    if (handler.empty() ? loaded->count == 0 : loaded->name != handler) continue;
    if (offset >= loaded->count) return std::nullopt;
    return loaded->first + offset;
  }
  return std::nullopt;
}

const ContextMenu::Loaded* ContextMenu::Owner(UINT id) const {
  for (const auto& loaded : handlers_) {
    // The first test keeps the unsigned subtraction from wrapping. Comparing the difference with
    // count also rules out an empty range: with first 4 and count 0, identifier 4 passes on to the
    // next handler.
    if (id >= loaded->first && id - loaded->first < loaded->count) return loaded.get();
  }
  return nullptr;
}

// The reverse of Identifier: for a handler whose range starts at 4, identifier 5 gives its name
// and offset 1.
std::optional<std::pair<std::string, UINT>> ContextMenu::Command(UINT id) const {
  const Loaded* owner = Owner(id);
  if (!owner) return std::nullopt;
  return std::pair{owner->name, id - owner->first};
}

std::optional<std::string> ContextMenu::HelpText(UINT id) const {
  const Loaded* owner = Owner(id);
  if (!owner) return std::nullopt;
  // Zeroed beforehand, so a handler that reports success without writing anything yields an empty
  // text.
  char text[1024] = {};
  if (FAILED(owner->handler->GetCommandString(id - owner->first, GCS_HELPTEXTA, nullptr, text,
                                              sizeof text))) {
    return std::nullopt;
  }
  return std::string(text);
}

HRESULT ContextMenu::Preview(UINT id, shell::PreviewSink* sink) const {
  const Loaded* owner = Owner(id);
  if (!owner) return E_INVALIDARG;
  IPreviewCommands* preview_pointer = nullptr;
  const HRESULT asked = owner->handler->QueryInterface(IID_IPreviewCommands,
                                                       reinterpret_cast<void**>(&preview_pointer));
  // A handler without the preview interface ends here, before Invoke, so the command is not
  // carried out for real.
  if (FAILED(asked)) return asked;
  const ComPtr<IPreviewCommands> preview(preview_pointer);
  preview->PreviewCommands(sink);
  const HRESULT result = Invoke(id);
  // The sink is withdrawn whether the command succeeded or failed, and the command's own result is
  // what the caller gets.
  preview->PreviewCommands(nullptr);
  return result;
}

HRESULT ContextMenu::Invoke(UINT id) const {
  const Loaded* owner = Owner(id);
  if (!owner) return E_INVALIDARG;
  CMINVOKECOMMANDINFO info{};
  info.cbSize = sizeof info;
  // A verb whose high word is zero is read as a command offset and not as a pointer to a name. The
  // offset counts from the handler's own first identifier.
  info.lpVerb = MAKEINTRESOURCEA(static_cast<WORD>(id - owner->first));
  info.lpDirectory = ".";
  info.nShow = 1;  // SW_SHOWNORMAL
  return owner->handler->InvokeCommand(&info);
}

namespace {

// Appends to out, and calls itself for each submenu with two more spaces of indent.
void PrintItems(HMENU menu, const std::string& indent, const text::OutputText& shown,
                std::string& out) {
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    const UINT position = static_cast<UINT>(i);
    const UINT state = GetMenuState(menu, position, MF_BYPOSITION);
    out += indent;
    if (state & MF_SEPARATOR) {
      out += "-\n";
      continue;
    }
    out += shown(menus::ItemText(menu, position, MF_BYPOSITION));
    std::string words;
    // Joins the state words with single spaces, so a greyed submenu is shown as its text, a tab
    // and "disabled popup".
    const auto word = [&](const char* w) { words += (words.empty() ? "" : " ") + std::string(w); };
    if (state & (MF_DISABLED | MF_GRAYED)) word("disabled");
    if (state & MF_DEFAULT) word("default");
    if (state & MF_POPUP) word("popup");
    if (!words.empty()) out += "\t" + words;
    out += "\n";
    if (state & MF_POPUP) PrintItems(GetSubMenu(menu, i), indent + "  ", shown, out);
  }
}

}  // namespace

// Unwraps a menu whose sole item is a submenu, one level only. The submenu still belongs to the
// outer menu and is destroyed along with it.
HMENU ShownMenu(HMENU menu) {
  if (GetMenuItemCount(menu) != 1 || !(GetMenuState(menu, 0, MF_BYPOSITION) & MF_POPUP))
    return menu;
  return GetSubMenu(menu, 0);
}

std::string PrintMenu(HMENU menu, const text::OutputText& shown) {
  std::string out;
  PrintItems(menu, "", shown, out);
  return out;
}

}  // namespace shellmenu
