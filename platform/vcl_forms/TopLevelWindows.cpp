/*
 * Carries the Win32 calls for finding, showing, raising, measuring and stacking windows over to
 * Qt. Handles are told apart by kind: a running copy's leads to a request over that copy's socket,
 * the panel's to a measurement by the window manager layer, and a widget's to its top-level
 * window. FindWindowA fills the shared table of foreign handles that the other calls consult, so a
 * copy or the panel is recognised only once it has been found there. The stay-on-top wish lives in
 * an object attached to the window itself.
 */
#include "platform/vcl_forms/TopLevelWindows.h"

#include <strings.h>

#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <map>
#include <string>

#include "platform/messages/Messages.h"
#include "platform/system/InstanceChannel.h"
#include "platform/vcl_forms/Application.h"
#include "platform/vcl_forms/Forms.h"
#include "platform/vcl_forms/WindowManager.h"

namespace {

// A running copy answers within this time, or counts as not running.
constexpr int kCopyTimeoutMs = 2000;

// The handles that stand for windows of no widget of ours. They are hidden windows of messages,
// so that they are valid handles that no widget's handle can ever equal; made once each.
struct ForeignWindows {
  HWND panel = nullptr;
  std::map<std::string, HWND> copy_by_path;
  std::map<HWND, std::string> path_of_copy;
};

// Nothing is removed from this table, so a handle once given out keeps its meaning even after the
// copy has quit; asking that copy then simply fails.
ForeignWindows& Foreign() {
  static ForeignWindows windows;
  return windows;
}

HWND CopyWindow(const std::string& path) {
  auto& foreign = Foreign();
  // A reference into the map: a new path makes a null entry, filled below. The same path thus
  // gives the same handle at each call. Both maps must be filled together, or CopyPath would not
  // know the handle.
  HWND& window = foreign.copy_by_path[path];
  if (!window) {
    window = AllocateHWnd(nullptr);
    foreign.path_of_copy[window] = path;
  }
  return window;
}

// The socket of a running copy's application window, or nothing.
const std::string* CopyPath(HWND window) {
  const auto& paths = Foreign().path_of_copy;
  const auto found = paths.find(window);
  // The pointer stays valid because map nodes do not move and no entry is erased.
  return found == paths.end() ? nullptr : &found->second;
}

// The panel's handle is null until FindWindowA first finds one, so a null window has to be ruled
// out or it would pass for the panel.
bool IsPanel(HWND window) { return window && window == Foreign().panel; }

bool IsOwnApplication(HWND window) { return window && window == vcl::Application->Handle(); }

// The top-level window of a widget of this process.
QWidget* LocalWindow(HWND window) {
  // The cast gives null for an object that is no widget as well as for a missing one.
  auto* widget = qobject_cast<QWidget*>(WindowObject(window));
  return widget ? widget->window() : nullptr;
}

void Activate(QWidget* window) {
  window->raise();
  window->activateWindow();
}

// Keeps a window's stay-on-top state over hiding and showing: the window manager drops a
// window's states when it is hidden, and Qt writes the states it knows of (without this one) as it
// maps the window, so the state is asked for again once Qt has mapped it.
class AboveKeeper : public QObject {
 public:
  static constexpr const char* kName = "suite-above-keeper";

  // The window is the parent, so the keeper is destroyed with it and KeepAbove can find it among
  // the window's children.
  explicit AboveKeeper(QWidget* window) : QObject(window) {
    setObjectName(kName);
    window->installEventFilter(this);
  }
  bool above = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A spontaneous show comes from the window system, not from a call in this program, and needs
    // no new request.
    if (event->type() == QEvent::Show && !event->spontaneous()) {
      auto* window = static_cast<QWidget*>(watched);
      // With the keeper as context the queued call is dropped if the window is destroyed first.
      // The flag is read when the call runs, so a change made in between counts.
      QMetaObject::invokeMethod(
          this, [this, window] { wm::SetAbove(window, above); }, Qt::QueuedConnection);
    }
    return false;
  }
};

void KeepAbove(QWidget* window, bool above) {
  // The name is what makes the static_cast valid: only keepers carry it. The search stops at
  // direct children, where the constructor puts the keeper.
  auto* keeper = static_cast<AboveKeeper*>(
      window->findChild<QObject*>(AboveKeeper::kName, Qt::FindDirectChildrenOnly));
  if (!keeper) keeper = new AboveKeeper(window);
  keeper->above = above;
  // A window without a native one yet gets the state when it is first shown.
  if (window->testAttribute(Qt::WA_WState_Created)) wm::SetAbove(window, above);
}

QRect FrameRect(QWidget* window) {
  if (auto* form = dynamic_cast<vcl::TCustomForm*>(window))
    return QRect(form->Left(), form->Top(), form->Width(), form->Height());
  const QMargins frame = wm::FrameExtents(window);
  return window->geometry().marginsAdded(frame);
}

}  // namespace

HWND FindWindowA(LPCSTR class_name, LPCSTR window_name) {
  if (!class_name) return nullptr;
  if (strcasecmp(class_name, "Shell_TrayWnd") == 0) {
    if (!wm::PanelRect()) return nullptr;
    if (!Foreign().panel) Foreign().panel = AllocateHWnd(nullptr);
    return Foreign().panel;
  }
  if (strcasecmp(class_name, "TApplication") == 0 && window_name) {
    // This process is tested first, so that it does not ping its own socket and wait for itself.
    if (vcl::Application->Listening() && vcl::Application->Title() == window_name)
      return vcl::Application->Handle();
    const std::string path = sys::InstanceSocketPath("TApplication", window_name);
    if (!path.empty() && sys::AskInstance(path, "ping", kCopyTimeoutMs)) return CopyWindow(path);
  }
  return nullptr;
}

BOOL BringWindowToTop(HWND window) {
  if (const std::string* path = CopyPath(window))
    return sys::AskInstance(*path, "raise", kCopyTimeoutMs) ? TRUE : FALSE;
  if (IsOwnApplication(window) || IsPanel(window)) return TRUE;
  QWidget* local = LocalWindow(window);
  if (!local) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  Activate(local);
  return TRUE;
}

BOOL ShowWindow(HWND window, int command) {
  if (const std::string* path = CopyPath(window)) {
    if (command == SW_HIDE) return TRUE;
    return sys::AskInstance(*path, "raise", kCopyTimeoutMs) ? TRUE : FALSE;
  }
  if (IsOwnApplication(window)) return FALSE;
  if (IsPanel(window)) return TRUE;
  QWidget* local = LocalWindow(window);
  if (!local) return FALSE;
  const BOOL was_visible = local->isVisible() ? TRUE : FALSE;
  // The attribute is put back afterwards, so that later shows activate as before. showNormal()
  // also ends a minimised or maximised state, which show() keeps.
  const auto show_inactive = [local](bool normal) {
    const bool had = local->testAttribute(Qt::WA_ShowWithoutActivating);
    local->setAttribute(Qt::WA_ShowWithoutActivating, true);
    normal ? local->showNormal() : local->show();
    local->setAttribute(Qt::WA_ShowWithoutActivating, had);
  };
  switch (command) {
    case SW_HIDE:
      local->hide();
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
      local->showNormal();
      Activate(local);
      break;
    case SW_SHOW:
      local->show();
      Activate(local);
      break;
    case SW_SHOWNOACTIVATE:
      show_inactive(true);
      break;
    case SW_SHOWNA:
      show_inactive(false);
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      local->showMinimized();
      break;
    case SW_SHOWMAXIMIZED:
      local->showMaximized();
      Activate(local);
      break;
    default:
      break;
  }
  return was_visible;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  if (!rect) return FALSE;
  *rect = RECT{0, 0, 0, 0};
  // QRect::right() is the last pixel inside, while a RECT's right lies one past it, so the width
  // is added instead: left 10 and width 100 give 110, not 109.
  QRect found;
  if (IsPanel(window)) {
    const auto panel = wm::PanelRect();
    if (!panel) return FALSE;
    found = *panel;
  } else if (QWidget* local = LocalWindow(window)) {
    found = FrameRect(local);
  } else {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect =
      RECT{found.left(), found.top(), found.left() + found.width(), found.top() + found.height()};
  return TRUE;
}

BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
  QWidget* local = LocalWindow(window);
  if (!local) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!(flags & SWP_NOZORDER)) {
    if (insert_after == HWND_TOPMOST || insert_after == HWND_NOTOPMOST)
      KeepAbove(local, insert_after == HWND_TOPMOST);
    else if (insert_after == HWND_TOP)
      local->raise();
    else if (insert_after == HWND_BOTTOM)
      local->lower();
  }
  if (!(flags & SWP_NOSIZE)) {
    // The caller's size includes the frame, but Qt sizes the client area: cx 200 with 4 pixels of
    // frame on either side gives 192. A size smaller than the frame gives 0.
    const QMargins frame = wm::FrameExtents(local);
    const QSize client(std::max(0, cx - frame.left() - frame.right()),
                       std::max(0, cy - frame.top() - frame.bottom()));
    // Equal limits mark a fixed-size window, which resize() could not change; setFixedSize moves
    // both limits along.
    if (local->minimumSize() == local->maximumSize())
      local->setFixedSize(client);
    else
      local->resize(client);
  }
  if (!(flags & SWP_NOMOVE)) {
    if (auto* form = dynamic_cast<vcl::TCustomForm*>(local))
      form->SetLeftTop(x, y);
    else
      local->move(x, y);
  }
  if (flags & SWP_SHOWWINDOW) local->show();
  if (flags & SWP_HIDEWINDOW) local->hide();
  // Comes after showing and hiding, so that isVisible() already reflects the flags.
  if (!(flags & SWP_NOACTIVATE) && local->isVisible()) Activate(local);
  return TRUE;
}
