/*
 * Keeps one process-wide table that maps window handles to a method, an object or both, and
 * carries messages to them. Sending and posting both end in Dispatch, which looks the handle up
 * again when it runs, so a window removed in the meantime gets nothing. One mutex guards the maps,
 * the counter and the fields of each window. It is not recursive, so it must be released before
 * calling a window method or another function here that locks it.
 */
#include "platform/messages/Messages.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "platform/system/HandleException.h"
#include "platform/system/MainThread.h"

namespace {

struct Window {
  TWndMethod method;
  QPointer<QObject> object;  // null for a hidden window
};

// Handles are numbers that are never reused, so a stale handle can never reach a newer window.
struct WindowTable {
  std::mutex mutex;
  std::map<std::uintptr_t, std::shared_ptr<Window>> windows;
  std::map<QObject*, std::uintptr_t> by_object;
  // The first handle is 0x10000 and the second 0x10004, so a new handle is not null.
  std::uintptr_t next = 0x10000;
};

WindowTable& Table() {
  static WindowTable table;
  return table;
}

std::uintptr_t Key(HWND window) { return reinterpret_cast<std::uintptr_t>(window); }

// The shared pointer keeps the window alive after the lock is released, even if Remove erases it
// meanwhile; reading its fields still needs the lock.
std::shared_ptr<Window> Find(HWND window) {
  auto& table = Table();
  std::lock_guard lock(table.mutex);
  const auto it = table.windows.find(Key(window));
  return it == table.windows.end() ? nullptr : it->second;
}

HWND Add(std::shared_ptr<Window> window) {
  auto& table = Table();
  std::lock_guard lock(table.mutex);
  const std::uintptr_t key = table.next;
  table.next += 4;
  table.windows.emplace(key, std::move(window));
  return reinterpret_cast<HWND>(key);
}

void Remove(HWND window) {
  auto& table = Table();
  std::lock_guard lock(table.mutex);
  table.windows.erase(Key(window));
  // The map is keyed by object, so the handle has to be searched for; a hidden window has no
  // entry.
  for (auto it = table.by_object.begin(); it != table.by_object.end(); ++it) {
    if (it->second == Key(window)) {
      table.by_object.erase(it);
      break;
    }
  }
}

// Runs on the main thread.
LRESULT Dispatch(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  const auto window = Find(handle);
  if (!window) return 0;
  TWndMethod method;
  {
    // The method is copied so that it can run unlocked: it may replace itself or deallocate its
    // own window without destroying the function being executed.
    std::lock_guard lock(Table().mutex);
    method = window->method;
  }
  if (!method) return DefWindowProcA(handle, message, wparam, lparam);
  TMessage record{message, wparam, lparam, 0};
  vcl::RunHandler([&] { method(record); });
  return record.Result;
}

}  // namespace

HWND AllocateHWnd(TWndMethod method) {
  return Add(std::make_shared<Window>(Window{std::move(method), nullptr}));
}

void DeallocateHWnd(HWND window) { Remove(window); }

HWND WindowHandle(QObject* object) {
  if (!object) return nullptr;
  auto& table = Table();
  {
    std::lock_guard lock(table.mutex);
    const auto it = table.by_object.find(object);
    if (it != table.by_object.end()) return reinterpret_cast<HWND>(it->second);
  }
  HWND window = Add(std::make_shared<Window>(Window{nullptr, object}));
  {
    std::lock_guard lock(table.mutex);
    table.by_object.emplace(object, Key(window));
  }
  // The signal comes while the object is being destroyed, so its by_object entry is gone before a
  // new object can reuse the address.
  QObject::connect(object, &QObject::destroyed, [window] { Remove(window); });
  return window;
}

QObject* WindowObject(HWND window) {
  const auto found = Find(window);
  if (!found) return nullptr;
  std::lock_guard lock(Table().mutex);
  return found->object.data();
}

TWndMethod SetWindowMethod(HWND window, TWndMethod method) {
  const auto found = Find(window);
  if (!found) return nullptr;
  std::lock_guard lock(Table().mutex);
  // After the swap the parameter holds the former method; an empty result can also mean that the
  // handle was not valid.
  std::swap(found->method, method);
  return method;
}

BOOL IsWindow(HWND window) { return Find(window) ? TRUE : FALSE; }

LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Only this check sets the error: a window that goes before Dispatch runs gives a plain 0.
  if (!Find(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (sys::IsMainThread()) return Dispatch(window, message, wparam, lparam);
  LRESULT result = 0;
  auto call = sys::MainThreadCall::Post([&result, window, message, wparam, lparam] {
    result = Dispatch(window, message, wparam, lparam);
  });
  // The call only writes result while this thread waits for it.
  return call->Wait() ? result : 0;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* app = QCoreApplication::instance();
  if (!app || !Find(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Queued even from the main thread, so the method does not run inside this call; the values are
  // captured by copy because the caller has moved on by then.
  QMetaObject::invokeMethod(
      app, [window, message, wparam, lparam] { Dispatch(window, message, wparam, lparam); },
      Qt::QueuedConnection);
  return TRUE;
}

void CallWindowMethod(const TWndMethod& method, HWND window, TMessage& message) {
  if (method)
    method(message);
  else
    message.Result = DefWindowProcA(window, message.Msg, message.WParam, message.LParam);
}

namespace {
std::atomic<TDefWindowProc> object_defaults{nullptr};
}  // namespace

void SetObjectWindowDefaults(TDefWindowProc proc) { object_defaults = proc; }

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Read once, so that the pointer tested is the pointer called.
  const TDefWindowProc proc = object_defaults;
  if (proc && WindowObject(window)) return proc(window, message, wparam, lparam);
  return 0;
}
