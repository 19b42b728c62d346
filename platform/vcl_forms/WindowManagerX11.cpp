#include "platform/vcl_forms/WindowManager.h"

#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <QByteArray>
#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace wm {
namespace {

// The data of an EWMH _NET_WM_STATE request.
constexpr std::uint32_t kStateRemove = 0;
constexpr std::uint32_t kStateAdd = 1;
constexpr std::uint32_t kSourceApplication = 1;
constexpr xcb_atom_t kNoAtom = XCB_ATOM_NONE;
constexpr xcb_window_t kNoWindow = XCB_WINDOW_NONE;

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

// Qt's own connection to the X server; none on another platform.
xcb_connection_t* Connection() {
  if (!qGuiApp) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

struct Atoms {
  xcb_atom_t frame_extents = kNoAtom;
  xcb_atom_t state = kNoAtom;
  xcb_atom_t skip_taskbar = kNoAtom;
};

// Interned once for each connection (a test program may make several applications).
const Atoms& AtomsOf(xcb_connection_t* connection) {
  static xcb_connection_t* interned_for = nullptr;
  static Atoms atoms;
  if (interned_for != connection) {
    const auto intern = [connection](const char* name) {
      const auto cookie =
          xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
      Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
      return reply ? reply->atom : kNoAtom;
    };
    atoms.frame_extents = intern("_NET_FRAME_EXTENTS");
    atoms.state = intern("_NET_WM_STATE");
    atoms.skip_taskbar = intern("_NET_WM_STATE_SKIP_TASKBAR");
    interned_for = connection;
  }
  return atoms;
}

// The native window, if Qt has made one; asking for it would make one.
xcb_window_t NativeWindow(const QWidget* window) {
  return window->testAttribute(Qt::WA_WState_Created)
             ? static_cast<xcb_window_t>(window->internalWinId())
             : kNoWindow;
}

std::vector<xcb_atom_t> States(xcb_connection_t* connection, xcb_window_t window,
                               xcb_atom_t state) {
  const auto cookie = xcb_get_property(connection, 0, window, state, XCB_ATOM_ATOM, 0, 1024);
  Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
  if (!reply || reply->format != 32 || reply->type != XCB_ATOM_ATOM) return {};
  const auto* first = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  return std::vector<xcb_atom_t>(first, first + xcb_get_property_value_length(reply.get()) / 4);
}

xcb_window_t RootOf(xcb_connection_t* connection, xcb_window_t window) {
  Reply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
  return tree ? tree->root : kNoWindow;
}

}  // namespace

QMargins FrameExtents(const QWidget* window) {
  xcb_connection_t* connection = Connection();
  if (!connection) {
    // Another platform (the offscreen one of the tests) has a frame only as Qt reckons it.
    const QRect frame = window->frameGeometry(), client = window->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(),
                    frame.right() - client.right(), frame.bottom() - client.bottom());
  }
  const xcb_window_t native = NativeWindow(window);
  if (native == kNoWindow) return {};
  const auto cookie = xcb_get_property(connection, 0, native, AtomsOf(connection).frame_extents,
                                       XCB_ATOM_CARDINAL, 0, 4);
  Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16) return {};
  // Left, right, top, bottom.
  const auto* sides = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  return QMargins(static_cast<int>(sides[0]), static_cast<int>(sides[2]),
                  static_cast<int>(sides[1]), static_cast<int>(sides[3]));
}

bool IsFrameChange(const QByteArray& event_type, const void* message) {
  if (event_type != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY) return false;
  xcb_connection_t* connection = Connection();
  return connection && reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom ==
                           AtomsOf(connection).frame_extents;
}

void SetSkipTaskbar(QWidget* window, bool skip, bool mapped) {
  xcb_connection_t* connection = Connection();
  if (!connection) return;
  const Atoms& atoms = AtomsOf(connection);
  const auto native = static_cast<xcb_window_t>(window->winId());
  if (mapped) {
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = native;
    request.type = atoms.state;
    request.data.data32[0] = skip ? kStateAdd : kStateRemove;
    request.data.data32[1] = atoms.skip_taskbar;
    request.data.data32[3] = kSourceApplication;
    xcb_send_event(connection, 0, RootOf(connection, native),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&request));
  } else {
    std::vector<xcb_atom_t> states = States(connection, native, atoms.state);
    const auto found = std::find(states.begin(), states.end(), atoms.skip_taskbar);
    if ((found != states.end()) == skip) return;
    if (skip)
      states.push_back(atoms.skip_taskbar);
    else
      states.erase(found);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, native, atoms.state, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(states.size()), states.data());
  }
  xcb_flush(connection);
}

}  // namespace wm
