// The context-menu handler as the host meets it: the built server module loaded with dlopen, its
// handler reached only through the COM interfaces, on real files and a fresh registry.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/InprocModule.h"
#include "platform/menus/WinMenu.h"
#include "platform/registry/WinReg.h"
#include "rename/engine/Brindlework_RegistryRoutines.h"
#include "rename/engine/Procs.h"
#include "rename/engine/Settings.h"
#include "rename/shellext/ClassId.h"
#include "tests/support/QtTestEnv.h"
#include "tests/support/TestSupport.h"
#include "tools/shellmenu/ContextMenuHost.h"

namespace {

using com::ComPtr;
using testing::ElementsAre;

// Initialising this constant registers the environment before main starts the tests. GoogleTest
// takes ownership of it, so the pointer is never deleted here.
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing_support::AppEnvironment<QApplication>);

// Lowest command id offered to the handler. Commands are addressed by their offset from it, so
// menu id 102 is command 2 in Invoke and Help.
constexpr UINT kFirst = 100;

// Looks through all top-level widgets, hidden ones included, so a dialog that was closed but not
// destroyed is still found.
bool AnyDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (qobject_cast<QDialog*>(widget)) return true;
  }
  return false;
}

// The buffer starts zeroed, so an item without text, such as a separator, comes back as an empty
// string.
std::string MenuText(HMENU menu, int position) {
  char text[1024] = {};
  GetMenuStringA(menu, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
  return text;
}

// A data object that offers nothing: GetData fails with its own code.
class RefusingData final : public IDataObject {
 public:
  // COM callers may look at the out pointer even after a failure, so it is nulled before the
  // refusal is returned.
  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The object lives on the test's stack, so reference counts are fixed and Release never deletes
  // it.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetData(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC*) override { return DV_E_FORMATETC; }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
};

// Drives one handler object through two of its interfaces. The usual order is Select, then Query,
// then Invoke or Help, since the menu and commands depend on the selection. Members are destroyed
// in reverse order, so the declaration order matters: the interface pointers must be released
// while module_ is still loaded, and home_ must outlast them all.
class ContextMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IClassFactory* factory = nullptr;
    ASSERT_EQ(module_.GetClassObject(CLSID_QuillonContextMenu, IID_IClassFactory,
                                     reinterpret_cast<void**>(&factory)),
              S_OK);
    // The returned pointer already carries a reference, which the smart pointer takes over; the
    // unload test depends on no extra count being left behind.
    factory_.reset(factory);
    IShellExtInit* init = nullptr;
    ASSERT_EQ(factory_->CreateInstance(nullptr, IID_IShellExtInit, reinterpret_cast<void**>(&init)),
              S_OK);
    init_.reset(init);
    IContextMenu* menu = nullptr;
    // The menu interface is asked from the same object that receives the selection. A second
    // CreateInstance would give a handler that knows no files.
    ASSERT_EQ(init_->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&menu)), S_OK);
    handler_.reset(menu);
  }
  void TearDown() override {
    if (menu_) DestroyMenu(menu_);
  }

  // Creates the files and hands them to the handler, in the order given.
  HRESULT Select(const std::vector<std::string>& names) {
    std::vector<std::string> paths;
    for (const std::string& name : names) {
      const std::string path = dir_ / name;
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      // A file that is already there keeps its content. Names may hold subfolders, which is why
      // the parent folders are created first.
      if (!std::filesystem::exists(path)) testing_support::WriteFile(path, name);
      paths.push_back(path);
    }
    ComPtr<IDataObject> data(shellmenu::MakeSelection(vcl::TStringList(paths)));
    // The local reference to the data object ends on return, so the handler must read or hold what
    // it needs during Initialize.
    return init_->Initialize(nullptr, data.get(), nullptr);
  }

  // Starts a fresh menu with one foreign item at position 0, so the handler's popup lands at
  // position 1. It overwrites menu_ without destroying the old menu; a test that queries twice has
  // to destroy the first one itself.
  HRESULT Query(UINT flags = CMF_EXPLORE) {
    menu_ = CreatePopupMenu();
    AppendMenuA(menu_, MF_STRING, 1, "Open");
    return handler_->QueryContextMenu(menu_, 1, kFirst, kFirst + 100, flags);
  }

  HRESULT Invoke(UINT offset) {
    CMINVOKECOMMANDINFO info{};
    info.cbSize = sizeof info;
    // A numeric command travels in the low word of the verb pointer with the rest zero, which is
    // how a handler tells it from a pointer to a text verb.
    info.lpVerb = MAKEINTRESOURCEA(static_cast<WORD>(offset));
    return handler_->InvokeCommand(&info);
  }

  std::vector<std::string> Submenu() {
    std::vector<std::string> lines;
    HMENU popup = GetSubMenu(menu_, 1);
    for (int i = 0; i < GetMenuItemCount(popup); ++i) lines.push_back(MenuText(popup, i));
    return lines;
  }

  std::string Help(UINT command, UINT size = 1024) {
    // The filler is neither a terminator nor a character of the expected texts, so a buffer the
    // handler left unwritten or unterminated shows up in the comparison instead of passing as an
    // empty text.
    std::string text(size, '\x7F');
    if (FAILED(handler_->GetCommandString(command, GCS_HELPTEXTA, nullptr, text.data(), size)))
      return "<failed>";
    return text.c_str();
  }

  std::vector<std::string> Names() const { return testing_support::ListFolder(dir_.str()); }

  testing_support::ScopedUserHome home_;
  testing_support::TempDir dir_;
  com::InprocModule module_{testing_support::ProgramPath("Quillon_Dll.so")};
  ComPtr<IClassFactory> factory_;
  ComPtr<IShellExtInit> init_;
  ComPtr<IContextMenu> handler_;
  HMENU menu_ = nullptr;
};

TEST_F(ContextMenuTest, BuildsTheSubmenuForOneFile) {
  ASSERT_EQ(Select({"Holiday.jpg"}), S_OK);
  // The code in the result is the highest offset used plus one: the commands run up to offset 4,
  // so 5 is returned and the host can number the next handler's items after them.
  EXPECT_EQ(Query(), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 5));

  ASSERT_EQ(GetMenuItemCount(menu_), 2);
  EXPECT_EQ(MenuText(menu_, 1), "Quillon...");
  EXPECT_TRUE(GetMenuState(menu_, 1, MF_BYPOSITION) & MF_POPUP);
  EXPECT_THAT(
      Submenu(),
      ElementsAre("Change extension...", "Rename...", "", "Rename to \"New name 001.jpg\" ",
                  "Next time rename to \"Holiday <Counter>.*\"", "", "Holiday.jpg (JPEG image)"));
  HMENU popup = GetSubMenu(menu_, 1);
  // Offsets do not follow the order on screen: the lines use 1, 4, 2 and 3. The ids given for
  // separators are fillers that the loop skips, and the disabled caption at the end has id 0,
  // outside the range given to the handler.
  const UINT ids[] = {kFirst + 1, kFirst + 4, 0xFFFFFFFF, kFirst + 2, kFirst + 3, 0xFFFFFFFF, 0};
  const UINT states[] = {0, 0, MF_SEPARATOR, 0, 0, MF_SEPARATOR, MF_DISABLED | MF_DEFAULT};
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    if (!(states[i] & MF_SEPARATOR)) {
      EXPECT_EQ(GetMenuItemID(popup, i), ids[i]);
    }
    EXPECT_EQ(GetMenuState(popup, static_cast<UINT>(i), MF_BYPOSITION), states[i]);
  }
}

TEST_F(ContextMenuTest, ManyFilesAreNamedFromTheFirstInCaseInsensitiveOrder) {
  ASSERT_EQ(Select({"b.txt", "A.txt"}), S_OK);
  // The settings are written after the selection was handed over, so the names must be worked out
  // from the settings as they stand when the menu is built. "Scan", "-" and two digits give
  // "Scan-01", which the png file occupies, so the offer moves on to "Scan-02" with the extension
  // of A.txt, although b.txt was selected first.
  WriteRegString(HKEY_CURRENT_USER, kSettingsKey, "GenericName", "Scan");
  WriteRegString(HKEY_CURRENT_USER, kSettingsKey, "UseOther", "1");
  WriteRegString(HKEY_CURRENT_USER, kSettingsKey, "Dividers", "-");
  WriteRegString(HKEY_CURRENT_USER, kSettingsKey, "Digits", "2");
  testing_support::WriteFile(dir_ / "Scan-01.png");  // taken, whatever its extension
  Query();
  EXPECT_EQ(Submenu()[3], "Rename to \"Scan-02.txt\" etc.");
  EXPECT_EQ(Submenu()[4], "Next time rename to \"A-<Counter>.*\"");
  EXPECT_EQ(Submenu()[6], "<Multiple files>");
  EXPECT_EQ(Help(2), "Rename the selected file(s) to \"Scan-02.txt\" etc.");
}

TEST_F(ContextMenuTest, FlagsDecideWhetherTheMenuIsFilled) {
  ASSERT_EQ(Select({"a.txt"}), S_OK);
  // Plain CMF_NORMAL leaves the menu with "Open" alone and returns code 0. Each of the other two
  // flag sets fills it and returns 5.
  const struct {
    UINT flags;
    int code;
  } cases[] = {{CMF_NORMAL, 0}, {CMF_DEFAULTONLY, 5}, {CMF_EXPLORE | CMF_CANRENAME, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    // Query replaces menu_, and TearDown destroys only the last one, so the menu of the previous
    // round has to go here.
    if (menu_) DestroyMenu(menu_);
    const HRESULT result = Query(c.flags);
    EXPECT_EQ(result, MAKE_HRESULT(SEVERITY_SUCCESS, 0, c.code));
    EXPECT_EQ(GetMenuItemCount(menu_), c.code ? 2 : 1);
  }
}

TEST_F(ContextMenuTest, HelpTextsAreCutToTheBuffer) {
  ASSERT_EQ(Select({"Holiday.jpg"}), S_OK);
  Query();
  // The size includes the terminator: 7 bytes hold "Rename" and its zero, and 1 byte holds only
  // the zero. Offset 5 is one past the last command and fails, while offset 0 shares the text of
  // offset 1.
  const struct {
    UINT command;
    UINT size;
    const char* text;
  } cases[] = {
      {0, 1024, "Changes the extension of the selected file(s)"},
      {1, 1024, "Changes the extension of the selected file(s)"},
      {2, 1024, "Rename the selected file(s) to \"New name 001.jpg\" etc."},
      {3, 1024, "Use this file name in the next rename operation"},
      {4, 1024, "Rename the selected file(s)"},
      {4, 7, "Rename"},
      {4, 1, ""},
      {5, 1024, "<failed>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(Help(c.command, c.size), c.text);
  }
  // The kind of text asked for does not matter, and a null buffer is left alone.
  char verb[64] = {};
  EXPECT_EQ(handler_->GetCommandString(3, GCS_VERBA, nullptr, verb, sizeof verb), S_OK);
  EXPECT_STREQ(verb, "Use this file name in the next rename operation");
  EXPECT_EQ(handler_->GetCommandString(3, GCS_HELPTEXTA, nullptr, nullptr, 64), S_OK);
}

TEST_F(ContextMenuTest, CommandsActOnTheFilesAndSettings) {
  ASSERT_EQ(Select({"x.jpg", "Holiday 001.jpg"}), S_OK);
  Query();
  CMINVOKECOMMANDINFO by_text{};
  // A text verb is a real pointer with high bits set and is refused with E_FAIL; a number beyond
  // the last command gives E_INVALIDARG instead. Offset 0 succeeds but changes no file.
  by_text.lpVerb = "rename";
  EXPECT_EQ(handler_->InvokeCommand(&by_text), E_FAIL);
  EXPECT_EQ(Invoke(5), E_INVALIDARG);
  EXPECT_EQ(Invoke(0), S_OK);
  EXPECT_THAT(Names(), ElementsAre("Holiday 001.jpg", "x.jpg"));

  // The stored name comes from the first file in sorted order, not in selection order, and loses
  // its counter: "Holiday 001.jpg" gives "Holiday".
  EXPECT_EQ(Invoke(3), S_OK);
  EXPECT_EQ(ReadGenericName(), "Holiday");

  // Rename to the last used name: no dialog shows, the files get the stored name.
  EXPECT_EQ(Invoke(2), S_OK);
  EXPECT_THAT(Names(), ElementsAre("Holiday 001.jpg", "Holiday 002.jpg"));
  EXPECT_FALSE(AnyDialog());
}

TEST_F(ContextMenuTest, DialogCommandsOpenTheirPage) {
  ASSERT_EQ(Select({"README"}), S_OK);
  Query();
  const struct {
    UINT offset;
    const char* title;
  } cases[] = {{1, "Quillon: Change extensions"}, {4, "Quillon: Rename files"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    QString title;
    QLineEdit* focused = nullptr;
    QString focused_text = "<none>";
    // Invoke blocks while the modal dialog runs, so the probe is queued first and fires inside the
    // dialog's own event loop. Its reject() is what lets Invoke return; the title and focus are
    // read before that, because the dialog is gone afterwards.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      // The page is entered once the shown dialog has the focus.
      testing_support::WaitUntil([&] { return dialog->windowTitle() != "Quillon"; }, 5000);
      title = dialog->windowTitle();
      focused = qobject_cast<QLineEdit*>(dialog->focusWidget());
      if (focused) focused_text = focused->text();
      dialog->reject();
    });
    EXPECT_EQ(Invoke(c.offset), S_OK);
    EXPECT_EQ(title, c.title);
    if (c.offset == 1) {
      EXPECT_EQ(focused_text, "") << "the extension box, empty: no extension";
    }
    EXPECT_FALSE(AnyDialog()) << "the dialog is destroyed";
  }
  EXPECT_THAT(Names(), ElementsAre("README"));
}

TEST_F(ContextMenuTest, LongPathsAreReadWhole) {
  std::string deep;
  // Twelve folders of 30 letters and a slash make 372 characters, well beyond the classic
  // 260-character path limit, while each single name stays within file system limits.
  for (int i = 0; i < 12; ++i) deep += std::string(30, static_cast<char>('a' + i)) + "/";
  ASSERT_EQ(Select({deep + "photo.png"}), S_OK);
  ASSERT_GT((dir_ / deep).size(), 300u);
  Query();
  EXPECT_EQ(Submenu()[6], "photo.png (PNG image)");
  EXPECT_EQ(Invoke(2), S_OK);
  EXPECT_THAT(testing_support::ListFolder(dir_ / deep), ElementsAre("New name 001.png"));
}

TEST_F(ContextMenuTest, AFailedSelectionLeavesNothingToDo) {
  ASSERT_EQ(Select({"keep.txt"}), S_OK);
  // Each failed Initialize must also drop the earlier selection; otherwise the commands below
  // would still rename keep.txt. A null data object gives E_FAIL, whereas an error from the object
  // itself is passed on unchanged.
  EXPECT_EQ(init_->Initialize(nullptr, nullptr, nullptr), E_FAIL);
  RefusingData refusing;
  EXPECT_EQ(init_->Initialize(nullptr, &refusing, nullptr), DV_E_FORMATETC);
  EXPECT_EQ(Query(), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0));
  EXPECT_EQ(GetMenuItemCount(menu_), 1);
  EXPECT_EQ(Invoke(2), E_FAIL);
  EXPECT_EQ(Invoke(3), E_FAIL);
  EXPECT_THAT(Names(), ElementsAre("keep.txt"));
}

TEST_F(ContextMenuTest, ABrokenSettingFailsTheMethodNotTheHost) {
  ASSERT_EQ(Select({"a.txt"}), S_OK);
  // The setting is normally text, as in the test that writes "2". Stored as a number it makes the
  // read raise an error, which has to be turned into E_FAIL plus a description before it leaves
  // the module.
  const DWORD digits = 3;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_WRITE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, "Digits", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&digits),
                 sizeof digits);
  RegCloseKey(key);
  EXPECT_EQ(Query(), E_FAIL);
  EXPECT_EQ(com::TakeErrorDescription(), "Invalid data type for 'Digits'");
  EXPECT_EQ(Invoke(2), E_FAIL);
  EXPECT_THAT(Names(), ElementsAre("a.txt"));
  // A later failure that raised nothing leaves no description, not the earlier one's.
  EXPECT_EQ(init_->Initialize(nullptr, nullptr, nullptr), E_FAIL);
  EXPECT_EQ(com::TakeErrorDescription(), std::nullopt);
}

TEST_F(ContextMenuTest, TheServerCountsItsObjectsAndLocks) {
  EXPECT_EQ(module_.CanUnloadNow(), S_FALSE);  // the handler and the factory are held
  handler_.reset();
  init_.reset();
  EXPECT_EQ(module_.CanUnloadNow(), S_FALSE);  // the factory still is
  factory_->LockServer(TRUE);
  // release() hands back the pointer without dropping its reference, so the explicit Release gives
  // up the last one. From here only the lock keeps the server loaded.
  IClassFactory* raw = factory_.release();
  raw->Release();
  EXPECT_EQ(module_.CanUnloadNow(), S_FALSE);  // locked
  ASSERT_EQ(module_.GetClassObject(CLSID_QuillonContextMenu, IID_IClassFactory,
                                   reinterpret_cast<void**>(&raw)),
            S_OK);
  // The lock belongs to the server and not to one factory, so a newly fetched factory can undo it.
  raw->LockServer(FALSE);
  raw->Release();
  EXPECT_EQ(module_.CanUnloadNow(), S_OK);

  // Starts as a non-null value so that the check below proves the failing call cleared it.
  void* none = &none;
  EXPECT_EQ(module_.GetClassObject(IID_IUnknown, IID_IClassFactory, &none),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(none, nullptr);
  ASSERT_EQ(module_.GetClassObject(CLSID_QuillonContextMenu, IID_IClassFactory,
                                   reinterpret_cast<void**>(&raw)),
            S_OK);
  EXPECT_EQ(raw->CreateInstance(nullptr, IID_IDataObject, &none), E_NOINTERFACE);
  raw->Release();
  EXPECT_EQ(module_.CanUnloadNow(), S_OK) << "a refused instance is not kept alive";
}

// Registration through the registration tool, as a user runs it.
std::optional<std::string> ServerPath() {
  const std::string key = "CLSID\\" + GuidToString(CLSID_QuillonContextMenu);
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, (key + "\\InprocServer32").c_str(), 0, KEY_READ, &handle) !=
      ERROR_SUCCESS)
    return std::nullopt;
  char data[4096] = {};
  DWORD size = sizeof data;
  RegQueryValueExA(handle, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(handle);
  return std::string(data);
}

// Checks the class key itself and not its InprocServer32 subkey, so an empty parent left behind by
// unregistering would be noticed.
bool ClassKeyExists() {
  HKEY handle = nullptr;
  const std::string key = "CLSID\\" + GuidToString(CLSID_QuillonContextMenu);
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
    return false;
  RegCloseKey(handle);
  return true;
}

TEST(ServerRegistrationTest, RegistersWhereItLiesAndUnregistersCleanly) {
  testing_support::ScopedUserHome home;
  testing_support::TempDir dir;
  const std::string regsvr32 = testing_support::ProgramPath("regsvr32");
  for (const std::string folder : {"plain", "with blank"}) {
    SCOPED_TRACE(folder);
    std::filesystem::create_directories(dir.path() / folder);
    const std::string module = (dir.path() / folder / "Quillon_Dll.so").string();
    // The module is copied into each folder so that the registered path can only be right if it is
    // taken from where the loaded file lies.
    std::filesystem::copy_file(testing_support::ProgramPath("Quillon_Dll.so"), module,
                               std::filesystem::copy_options::overwrite_existing);
    // The second round shows that registering over an existing registration succeeds too.
    for (int i = 0; i < 2; ++i) {
      const auto run = testing_support::RunProgram(regsvr32, {module});
      ASSERT_EQ(run.exit_code, 0) << run.err;
      EXPECT_EQ(run.out, "DllRegisterServer in " + module + " succeeded.\n");
    }
    // A path with a blank is stored in quotes; a plain one is stored as it is.
    const std::string expected = folder == "plain" ? module : "\"" + module + "\"";
    EXPECT_EQ(ServerPath(), expected);
    ASSERT_EQ(testing_support::RunProgram(regsvr32, {"/u", module}).exit_code, 0);
    EXPECT_FALSE(ClassKeyExists());
    EXPECT_EQ(testing_support::RunProgram(regsvr32, {"/u", module}).exit_code, 0)
        << "nothing left to unregister";
  }
  const auto missing = testing_support::RunProgram(regsvr32, {dir / "absent.so"});
  EXPECT_EQ(missing.exit_code, 3);
  EXPECT_THAT(missing.err, testing::HasSubstr("failed to load"));
}

}  // namespace
