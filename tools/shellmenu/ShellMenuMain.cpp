// shellmenu: the context-menu host. Shows the menu that the registered handlers build for the
// given files, prints it, runs or explains one of its commands, undoes the last rename batch, and
// hooks itself into the common file managers.
#include <sys/mman.h>
#include <unistd.h>

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/com/ErrorInfo.h"
#include "platform/com/InprocModule.h"
#include "platform/files/FileQuery.h"
#include "platform/layout/Layout.h"
#include "platform/menus/WinMenu.h"
#include "platform/messages/Messages.h"
#include "platform/messages/WindowFunctions.h"
#include "platform/registry/WinReg.h"
#include "platform/shell/FileOperationJournal.h"
#include "platform/shell_qt/QtFileOperationUi.h"
#include "platform/text/OutputText.h"
#include "platform/vcl/Registry.h"
#include "platform/vcl_forms/Dialogs.h"
#include "rename/shellext/ClassId.h"
#include "tools/shellmenu/ContextMenuHost.h"
#include "tools/shellmenu/MenuService.h"
#include "tools/shellmenu/install/FileManagerHooks.h"

namespace {

constexpr const char* kUsage =
    "Usage:\n"
    "  shellmenu FILE...                     show the context menu for FILE... at the pointer\n"
    "  shellmenu --print FILE...             print that menu\n"
    "  shellmenu --invoke OFFSET FILE...     run the command with that offset\n"
    "  shellmenu --help-text OFFSET FILE...  print the help text of that command\n"
    "  shellmenu --undo [FILE...]            undo the newest rename batch not undone yet (files\n"
    "                                        are ignored); again for the one before it\n"
    "  shellmenu --history                   list the kept rename batches, newest first\n"
    "  shellmenu --install                   register the rename menu and add it to the file "
    "managers\n"
    "  shellmenu --uninstall                 remove all that --install added\n"
    "  shellmenu --serve                     answer the file managers' menu requests until idle\n"
    "Options: --handler NAME picks the handler whose offsets --invoke and --help-text count\n"
    "(the first one by default). --uris: the files are given as file: URIs. --dry-run with\n"
    "--invoke 2: print each rename the command would make, and the files it would leave alone,\n"
    "without renaming. \"--\" ends the options: what follows are files.\n";

constexpr const char* kHandlerName = "Quillon";
constexpr const char* kServerFile = "Quillon_Dll.so";

// Whether a message should also show in a box: a window can show it and no terminal does (a file
// manager ran us from its menu).
bool TellInWindow() {
  return qobject_cast<QApplication*>(QCoreApplication::instance()) &&
         QGuiApplication::platformName() != "offscreen" && !isatty(STDERR_FILENO);
}

// A message as a box shows it, on its own: a sentence, with its first letter upper case (after
// "shellmenu: " on stderr it reads on as the line began).
std::string AsSentence(std::string message) {
  if (!message.empty() && message[0] >= 'a' && message[0] <= 'z') message[0] -= 'a' - 'A';
  return message;
}

// Says on stderr what failed, and in a box unless the user has been told already.
int Fail(const std::string& message, bool in_box = true) {
  std::cerr << "shellmenu: " << text::OutputText(STDERR_FILENO)(message) << "\n";
  if (in_box && TellInWindow()) vcl::ShowMessage(AsSentence(message));
  return 1;
}

// Set once the registry has found the settings database damaged and Fail has said so: the
// handlers registered there cannot be found, and another message would only say it again.
bool settings_damaged = false;

void NoticeDamagedSettings(const std::string& path) {
  settings_damaged = true;
  Fail(registry::DamagedDatabaseMessage(path));
}

int Inform(const std::string& message) {
  std::cout << message << "\n";
  if (TellInWindow()) vcl::ShowMessage(AsSentence(message));
  return 0;
}

bool HaveDisplay() {
  return (std::getenv("DISPLAY") && *std::getenv("DISPLAY")) ||
         (std::getenv("WAYLAND_DISPLAY") && *std::getenv("WAYLAND_DISPLAY"));
}

// The application object that the loaded modules use too, with the error box and the file
// operation's dialogs. Qt is given the program's name alone: it would take arguments such as
// "-platform" or "-platformpluginpath DIR" as its own options, and a selected file may bear such a
// name.
std::unique_ptr<QApplication> StartApplication(const char* program) {
  static std::string name;
  name = program;
  static int argc = 1;
  static char* argv[] = {name.data(), nullptr};
  auto app = std::make_unique<QApplication>(argc, argv);
  QApplication::setApplicationName("Quillon");
  vcl::UseErrorBox();
  shell::InstallQtUi();
  return app;
}

// The server module: beside the program in a build tree, else in the installed layout's private
// library folder.
std::string ServerModule() { return layout::ModulePath(kServerFile); }

// Tells what failed in each handler that failed (a damaged setting, a server that does not load):
// on stderr, and in the error box where Fail would show a box. True when any handler failed.
bool ReportProblems(const shellmenu::ContextMenu& menu) {
  const text::OutputText shown(STDERR_FILENO);
  for (const std::string& problem : menu.Problems()) {
    std::cerr << "shellmenu: " << shown(problem) << "\n";
    if (TellInWindow()) vcl::ShowException(AsSentence(problem));
  }
  return !menu.Problems().empty();
}

std::optional<UINT> ParseOffset(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return static_cast<UINT>(std::stoul(text));
}

// A handler answers S_FALSE for a command that did only part of its work (a file kept its name);
// what went wrong has been told already: the file operation showed each failure, or the user
// declined or cancelled. A second box would only repeat it, so the summary goes to stderr alone.
int CommandResult(HRESULT result) {
  if (result == HRESULT_FROM_WIN32(ERROR_CANTWRITE))
    return Fail("the command could not store its setting: the settings registry cannot be written");
  if (FAILED(result)) {
    return Fail(com::TakeErrorDescription().value_or("the command failed (" +
                                                     com::HResultText(result) + ")"));
  }
  if (result == S_FALSE) return Fail("the command was not done for every file", false);
  return 0;
}

// Runs one command of the menu. Without a display the command runs on the offscreen platform; a
// window it opens there could never be answered, so it is closed at once and the command fails.
int Invoke(const char* program, UINT offset, const std::string& handler, vcl::TStringList files) {
  const bool display = HaveDisplay();
  if (!display) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const auto app = StartApplication(program);
  bool needed_display = false;
  QTimer watch;
  if (!display) {
    QObject::connect(&watch, &QTimer::timeout, [&] {
      for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        needed_display = true;
        window->close();
      }
    });
    watch.start(20);
  }
  shellmenu::ContextMenu menu(std::move(files));
  const bool failed = ReportProblems(menu);
  const std::optional<UINT> id = menu.Identifier(offset, handler);
  if (!id)
    return failed || settings_damaged ? 1
                                      : Fail("no command with offset " + std::to_string(offset));
  const HRESULT result = menu.Invoke(*id);
  if (needed_display) return Fail("this command opens a window: it needs a display");
  return CommandResult(result);
}

// What the rename command would do, without doing it: each move its file operation would make, in
// order, as "from -> to", then each selected file it leaves alone and why. Only the command that
// renames at once can be previewed: the others open the dialog or store a setting.
int DryRun(const char* program, UINT offset, const std::string& handler, vcl::TStringList files) {
  constexpr UINT kRenameAtOnce = 2;
  if (offset != kRenameAtOnce || (!handler.empty() && handler != kHandlerName))
    return Fail("--dry-run previews the command at offset 2 (Rename to ...) only");
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const auto app = StartApplication(program);
  shellmenu::ContextMenu menu(std::move(files));
  const bool failed = ReportProblems(menu);
  const std::optional<UINT> id = menu.Identifier(offset, handler);
  if (!id) return failed || settings_damaged ? 1 : Fail("no command with offset 2");
  struct Moves : shell::PreviewSink {
    std::vector<std::pair<std::string, std::string>> moves;
    void Move(std::string_view from, std::string_view to) override { moves.emplace_back(from, to); }
  } sink;
  const HRESULT result = menu.Preview(*id, &sink);
  if (FAILED(result)) return CommandResult(result);
  const text::OutputText shown(STDOUT_FILENO);
  std::unordered_set<std::string_view> moved;
  for (const auto& [from, to] : sink.moves) {
    std::cout << shown(from) << " -> " << shown(to) << "\n";
    moved.insert(from);
  }
  for (std::size_t i = 0; i < menu.Selection().size(); ++i) {
    const std::string_view file = menu.Selection()[i];
    if (moved.count(file)) continue;
    const DWORD attributes = GetFileAttributesA(std::string(file).c_str());
    const char* why = attributes == INVALID_FILE_ATTRIBUTES     ? "it does not exist"
                      : (attributes & FILE_ATTRIBUTE_DIRECTORY) ? "a folder"
                                                                : "it has its name already";
    std::cout << shown(file) << ": left alone, " << why << "\n";
  }
  return 0;
}

// Shows the menu at the pointer with each item's help text beside it, and runs the choice.
int ShowMenu(const char* program, vcl::TStringList files) {
  if (!HaveDisplay()) return Fail("no display: use --print or --invoke without one");
  if (files.Count() == 0) {
    const auto app = StartApplication(program);
    return Fail("No file is selected: select the files to rename, then open their menu.");
  }
  const auto app = StartApplication(program);
  shellmenu::ContextMenu menu(std::move(files));
  const bool failed = ReportProblems(menu);
  if (GetMenuItemCount(menu.Menu()) <= 0)
    return failed || settings_damaged ? 1 : Fail("no command for these files");
  const HWND window = AllocateHWnd([&](TMessage& message) {
    if (message.Msg != WM_MENUSELECT) return;
    auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    const UINT flags = HIWORD(message.WParam);
    const std::optional<std::string> help =
        flags & MF_POPUP ? std::nullopt : menu.HelpText(LOWORD(message.WParam));
    if (!shown || !help || !shown->activeAction()) {
      QToolTip::hideText();
      return;
    }
    // Under the menu, like a status line, where it hides none of the items.
    QToolTip::showText(shown->mapToGlobal(QPoint(0, shown->height() + 2)),
                       QString::fromUtf8(help->c_str()), shown);
  });
  POINT point{};
  GetCursorPos(&point);
  const UINT id = static_cast<UINT>(TrackPopupMenu(shellmenu::ShownMenu(menu.Menu()),
                                                   TPM_RETURNCMD | TPM_RIGHTBUTTON, point.x,
                                                   point.y, 0, window, nullptr));
  DeallocateHWnd(window);
  if (id == 0) return failed ? 1 : 0;
  return CommandResult(menu.Invoke(id));
}

// Calls the server's registration export of that name.
HRESULT CallServer(const std::string& module_path, const char* export_name) {
  com::InprocModule module(module_path);
  const auto function = reinterpret_cast<DllRegisterServerFunction>(module.Export(export_name));
  if (!function) throw std::runtime_error(std::string(kServerFile) + " lacks " + export_name);
  return function();
}

int Install() {
  const std::string host = layout::ProgramFolder() + "shellmenu";
  const std::string module = ServerModule();
  const HRESULT registered = CallServer(module, "DllRegisterServer");
  if (FAILED(registered))
    return Fail("registering " + module + " failed (" + com::HResultText(registered) + ")");
  std::cout << "registered " << module << "\n";
  const std::string handler_key = std::string("*\\shellex\\ContextMenuHandlers\\") + kHandlerName;
  vcl::TRegistry reg;
  reg.SetRootKey(HKEY_CLASSES_ROOT);
  if (!reg.OpenKey(handler_key, true))
    return Fail("cannot write HKEY_CLASSES_ROOT\\" + handler_key);
  reg.WriteString("", GuidToString(CLSID_QuillonContextMenu));
  std::cout << "added the handler HKEY_CLASSES_ROOT\\" << handler_key << "\n";
  const shellmenu::MenuSupport support = shellmenu::DetectMenuSupport();
  bool thunar_changed = false;
  for (const std::string& line : shellmenu::InstallFileManagerEntries(host, support)) {
    std::cout << line << "\n";
    thunar_changed =
        thunar_changed || (line.ends_with("(Thunar)") && !line.starts_with("unchanged"));
  }
  for (const std::string& line : shellmenu::MenuSummary(support)) std::cout << line << "\n";
  // Nemo and Caja watch their folders of entries, but Thunar reads its custom actions only when it
  // starts, and every file manager loads its extensions only then.
  if (thunar_changed && !support.python_bindings.contains("Thunar"))
    std::cout << "a running Thunar shows the new entries once restarted (thunar -q)\n";
  return 0;
}

int Uninstall() {
  const std::string module = ServerModule();
  const std::string handler_key = std::string("*\\shellex\\ContextMenuHandlers\\") + kHandlerName;
  vcl::TRegistry reg;
  reg.SetRootKey(HKEY_CLASSES_ROOT);
  if (reg.KeyExists(handler_key) && !reg.DeleteKey(handler_key))
    return Fail("cannot delete HKEY_CLASSES_ROOT\\" + handler_key);
  std::cout << "removed the handler HKEY_CLASSES_ROOT\\" << handler_key << "\n";
  const HRESULT unregistered = CallServer(module, "DllUnregisterServer");
  if (FAILED(unregistered))
    return Fail("unregistering " + module + " failed (" + com::HResultText(unregistered) + ")");
  std::cout << "unregistered " << module << "\n";
  for (const std::string& line : shellmenu::UninstallFileManagerEntries())
    std::cout << line << "\n";
  return 0;
}

// Undoes the newest batch not undone yet. With a display the file operation asks through its
// dialogs, and the outcome also shows in a box when no terminal shows it.
int Undo(const char* program) {
  std::unique_ptr<QApplication> app;
  if (HaveDisplay()) app = StartApplication(program);
  const std::optional<shell::BatchSummary> next = shell::NextUndo();
  if (!next) return Inform("Nothing to undo.");
  const std::string what = shellmenu::BatchWhat(*next);
  shell::UndoSummary summary;
  const int result = shell::UndoLastBatch(&summary);
  if (result == ERROR_CANCELLED) return Fail("the undo was cancelled");
  if (result == ERROR_ACCESS_DENIED) return Fail("the " + what + " is still running");
  const std::string moved = std::to_string(summary.moved_back) + " file(s) moved back";
  if (result != 0) {
    return Fail("Undid part of the " + what + ": " + moved + ", " + std::to_string(summary.left) +
                " file(s) not. Undo again once they are in place; older batches are undone "
                "after this one.");
  }
  return Inform("Undid the " + what + ": " + moved + ".");
}

// The kept batches, newest first, one a line, for a person.
int History() {
  const text::OutputText shown(STDOUT_FILENO);
  for (const shell::BatchSummary& batch : shell::BatchHistory()) {
    char when[32] = "?";
    const std::time_t started = static_cast<std::time_t>(batch.started);
    std::tm local{};
    if (localtime_r(&started, &local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
    const std::string where = batch.folders == 1
                                  ? "in " + std::string(shellmenu::BatchFolder(batch))
                                  : "in " + std::to_string(batch.folders) + " folders";
    using State = shell::BatchSummary::State;
    const char* state = batch.state == State::Running        ? "running"
                        : batch.state == State::CutOff       ? "cut off"
                        : batch.state == State::PartlyUndone ? "partly undone"
                        : batch.state == State::Undone       ? "undone"
                                                             : "done";
    std::cout << when << "  " << batch.files << (batch.files == 1 ? " file  " : " files  ")
              << shown(where) << "  " << state << "\n";
  }
  return 0;
}

// The kernel keeps the arguments on the stack for the life of the process. Once the files among
// them are copied out, their whole pages are given back: 100,000 whole paths take 5 MB there, which
// the batch can use better. Nothing reads argv[first] or later afterwards; argv[0] stays, for it
// names the program in messages.
void ReleaseArguments(char** argv, int first, int argc) {
  if (argc - first < 2) return;
  // The kernel lays the texts end to end in order; arguments laid out otherwise are left alone.
  for (int i = first; i + 1 < argc; ++i)
    if (argv[i + 1] != argv[i] + std::strlen(argv[i]) + 1) return;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto release = [page](const void* begin, const void* end) {
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) / page * page;
    const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(end) / page * page;
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
  };
  release(argv[first], argv[argc - 1] + std::strlen(argv[argc - 1]) + 1);
  release(argv + first, argv + argc);
}

int Run(int argc, char** argv) {
  // Options and their operands, then after "--" files only, whatever their names.
  std::vector<std::string> args;
  int files_after = argc;
  for (int i = 1; i < argc && files_after == argc; ++i) {
    if (std::string_view(argv[i]) == "--")
      files_after = i + 1;
    else
      args.emplace_back(argv[i]);
  }
  std::string handler;
  bool uris = false, dry_run = false;
  for (auto it = args.begin(); it != args.end();) {
    if (*it == "--handler" && it + 1 != args.end()) {
      handler = *(it + 1);
      it = args.erase(it, it + 2);
    } else if (*it == "--uris") {
      uris = true;
      it = args.erase(it);
    } else if (*it == "--dry-run") {
      dry_run = true;
      it = args.erase(it);
    } else {
      ++it;
    }
  }
  const bool separated =
      files_after < argc || (argc > 1 && std::string_view(argv[argc - 1]) == "--");
  if (args.empty() && !separated) {
    std::cerr << kUsage;
    return 2;
  }
  // The files of a mode: what follows its operands, and all after "--", in one packed list read
  // straight from the arguments, for a selection may hold 100,000 files.
  const auto files_from = [&](std::size_t first) {
    first = std::min(first, args.size());
    std::size_t count = args.size() - first, bytes = 0;
    for (std::size_t i = first; i < args.size(); ++i) bytes += args[i].size();
    for (int i = files_after; i < argc; ++i) bytes += std::strlen(argv[i]);
    count += static_cast<std::size_t>(argc - files_after);
    vcl::TStringList files;
    files.Reserve(count, bytes);
    // A file manager names its selection by URIs, which carry any name exactly.
    const auto add = [&](const std::string& file) {
      if (!uris) return files.Add(file);
      const std::string path = shellmenu::PathFromUri(file);
      if (path.empty()) throw std::invalid_argument("not a local file's URI: " + file);
      return files.Add(path);
    };
    for (std::size_t i = first; i < args.size(); ++i) add(args[i]);
    for (int i = files_after; i < argc; ++i) add(argv[i]);
    ReleaseArguments(argv, 1, argc);
    args.resize(first);
    return files;
  };
  if (args.empty()) return ShowMenu(argv[0], files_from(0));
  const std::string mode = args.front();
  if (mode == "--help" || mode == "-h") {
    std::cout << kUsage;
    return 0;
  }
  if (mode == "--undo") return Undo(argv[0]);
  if (mode == "--history") return History();
  if (mode == "--serve") {
    constexpr int kIdleMs = 5 * 60 * 1000, kUnloadMs = 60 * 1000;
    return shellmenu::Serve(kIdleMs, kUnloadMs);
  }
  if (mode == "--install") return Install();
  if (mode == "--uninstall") return Uninstall();
  if (mode == "--print") {
    shellmenu::ContextMenu menu(files_from(1));
    const bool failed = ReportProblems(menu);
    std::cout << shellmenu::PrintMenu(menu.Menu(), text::OutputText(STDOUT_FILENO));
    return failed || (settings_damaged && GetMenuItemCount(menu.Menu()) <= 0) ? 1 : 0;
  }
  if (mode == "--invoke" || mode == "--help-text") {
    const std::optional<UINT> offset = args.size() > 1 ? ParseOffset(args[1]) : std::nullopt;
    if (!offset) return Fail(mode + " needs a command offset, a number");
    vcl::TStringList files = files_from(2);
    if (mode == "--invoke" && dry_run) return DryRun(argv[0], *offset, handler, std::move(files));
    if (mode == "--invoke") return Invoke(argv[0], *offset, handler, std::move(files));
    shellmenu::ContextMenu menu(std::move(files));
    const bool failed = ReportProblems(menu);
    const std::optional<UINT> id = menu.Identifier(*offset, handler);
    const std::optional<std::string> help = id ? menu.HelpText(*id) : std::nullopt;
    if (!help)
      return failed || settings_damaged
                 ? 1
                 : Fail("no help text for offset " + std::to_string(*offset));
    std::cout << text::OutputText(STDOUT_FILENO)(*help) << "\n";
    return 0;
  }
  if (mode.rfind("--", 0) == 0) {
    std::cerr << "shellmenu: unknown option " << mode << "\n" << kUsage;
    return 2;
  }
  return ShowMenu(argv[0], files_from(0));
}

}  // namespace

int main(int argc, char** argv) {
  registry::OnDamagedDatabase(NoticeDamagedSettings);
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
}
