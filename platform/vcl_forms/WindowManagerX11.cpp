/*
 * Talks to the X server over Qt's own connection to read window frames, change window-manager
 * states and find the desktop's panel. A state change takes one of two paths: an unmapped window
 * has its property rewritten directly, while a mapped one needs a client message sent to the root
 * window, where the window manager listens. The setters end with a flush, since the helpers only
 * queue their requests. Measurements arrive in X pixels and are converted to Qt's before they are
 * returned. Without an X connection the setters do nothing, and the frame comes from Qt.
 */
#include "platform/vcl_forms/WindowManager.h"

#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <QByteArray>
#include <QGuiApplication>
#include <QPointF>
#include <QScreen>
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
// The EWMH source indication of a normal application, as opposed to a pager.
constexpr std::uint32_t kSourceApplication = 1;
// Also fills the second slot of a state request that changes only one state.
constexpr xcb_atom_t kNoAtom = XCB_ATOM_NONE;
constexpr xcb_window_t kNoWindow = XCB_WINDOW_NONE;
// _NET_WM_DESKTOP's value for a window on every desktop.
constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;

// xcb allocates replies with malloc, so they must go back through free, not delete.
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
  xcb_atom_t skip_pager = kNoAtom;
  xcb_atom_t above = kNoAtom;
  xcb_atom_t sticky = kNoAtom;
  xcb_atom_t desktop = kNoAtom;
  xcb_atom_t current_desktop = kNoAtom;
  xcb_atom_t client_list = kNoAtom;
  xcb_atom_t window_type = kNoAtom;
  xcb_atom_t window_type_dock = kNoAtom;
};

// Interned once for each connection (a test program may make several applications).
const Atoms& AtomsOf(xcb_connection_t* connection) {
  static xcb_connection_t* interned_for = nullptr;
  static Atoms atoms;
  // The cache holds one connection's atoms; another connection has them all interned again, since
  // atom numbers belong to the server that gave them out.
  if (interned_for != connection) {
    const auto intern = [connection](const char* name) {
      // The 0 asks the server to create the atom if it does not exist yet. Each name is awaited in
      // turn, which costs eleven round trips, but only when the connection changes.
      const auto cookie =
          xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
      Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
      return reply ? reply->atom : kNoAtom;
    };
    atoms.frame_extents = intern("_NET_FRAME_EXTENTS");
    atoms.state = intern("_NET_WM_STATE");
    atoms.skip_taskbar = intern("_NET_WM_STATE_SKIP_TASKBAR");
    atoms.skip_pager = intern("_NET_WM_STATE_SKIP_PAGER");
    atoms.above = intern("_NET_WM_STATE_ABOVE");
    atoms.sticky = intern("_NET_WM_STATE_STICKY");
    atoms.desktop = intern("_NET_WM_DESKTOP");
    atoms.current_desktop = intern("_NET_CURRENT_DESKTOP");
    atoms.client_list = intern("_NET_CLIENT_LIST");
    atoms.window_type = intern("_NET_WM_WINDOW_TYPE");
    atoms.window_type_dock = intern("_NET_WM_WINDOW_TYPE_DOCK");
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

// The reply to a request, or null; an error (a window that went away meanwhile) is dropped here
// instead of reaching Qt's event queue as a warning.
template <class T, class Cookie, class Fetch>
Reply<T> Get(xcb_connection_t* connection, Cookie cookie, Fetch fetch) {
  // Taking the error here makes it this function's to free; it stays null on success, which free
  // accepts.
  xcb_generic_error_t* error = nullptr;
  Reply<T> reply(fetch(connection, cookie, &error));
  std::free(error);
  return reply;
}

// The 32-bit items of a property of type type.
std::vector<std::uint32_t> Items(xcb_connection_t* connection,
                                 xcb_get_property_cookie_t cookie, xcb_atom_t type) {
  auto reply = Get<xcb_get_property_reply_t>(connection, cookie, xcb_get_property_reply);
  // A property that is not set comes back with type none and format 0, so it gives an empty list,
  // just like a window that has gone.
  if (!reply || reply->format != 32 || reply->type != type) return {};
  // The length is in bytes, hence the division by 4: 12 bytes are 3 items. The items are copied
  // because the reply is freed on return.
  const auto* first = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  return std::vector<std::uint32_t>(first,
                                    first + xcb_get_property_value_length(reply.get()) / 4);
}

std::vector<xcb_atom_t> States(xcb_connection_t* connection, xcb_window_t window,
                               xcb_atom_t state) {
  return Items(connection, xcb_get_property(connection, 0, window, state, XCB_ATOM_ATOM, 0, 1024),
               XCB_ATOM_ATOM);
}

// Gives no window if the query fails, for instance because the window has gone.
xcb_window_t RootOf(xcb_connection_t* connection, xcb_window_t window) {
  Reply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
  return tree ? tree->root : kNoWindow;
}

// A screen's rectangle in X pixels: its origin as Qt has it, its extent times its pixel ratio.
QRect NativeGeometry(const QScreen* screen) {
  // With a ratio of 2, a screen Qt places at 1920,0 with 1920x1080 becomes 1920,0 with 3840x2160:
  // the origin is not scaled.
  const QRect logical = screen->geometry();
  const qreal ratio = screen->devicePixelRatio();
  return QRect(logical.topLeft(),
               QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio)));
}

// The one place where X pixels become Qt's: from the origin of the screen that holds the
// rectangle's centre (the primary one if none does), each distance divided by its pixel ratio.
QRect FromNative(const QRect& native) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // The centre decides, so a rectangle that reaches over two screens is converted with one ratio
  // only.
  for (const QScreen* candidate : QGuiApplication::screens())
    if (NativeGeometry(candidate).contains(native.center())) screen = candidate;
  if (!screen) return native;
  const qreal ratio = screen->devicePixelRatio();
  const QPoint origin = screen->geometry().topLeft();
  // Both corners are converted and rounded, rather than the size, so that rectangles that touch in
  // X pixels still touch afterwards. On a screen at 0,0 with ratio 2, a panel at 0,2132 of 3840x28
  // has corners 0,1066 and 1920,1080. The second lies one past the end, so 1 is taken off for
  // QRect's inclusive corner, which leaves 1920x14.
  const QPointF from = QPointF(native.topLeft() - origin) / ratio + QPointF(origin);
  const QPointF to =
      QPointF(native.topLeft() + QPoint(native.width(), native.height()) - origin) / ratio +
      QPointF(origin);
  return QRect(QPoint(qRound(from.x()), qRound(from.y())),
               QPoint(qRound(to.x()), qRound(to.y())) - QPoint(1, 1));
}

}  // namespace

QMargins FrameExtents(const QWidget* window) {
  xcb_connection_t* connection = Connection();
  if (!connection) {
    // Another platform (the offscreen one of the tests) has a frame only as Qt reckons it.
    const QRect frame = window->frameGeometry(), client = window->geometry();
    // QRect's right and bottom are inclusive in both rectangles, so the off-by-one cancels out in
    // the differences.
    return QMargins(client.left() - frame.left(), client.top() - frame.top(),
                    frame.right() - client.right(), frame.bottom() - client.bottom());
  }
  const xcb_window_t native = NativeWindow(window);
  if (native == kNoWindow) return {};
  const auto cookie = xcb_get_property(connection, 0, native, AtomsOf(connection).frame_extents,
                                       XCB_ATOM_CARDINAL, 0, 4);
  Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
  // Four 32-bit values make 16 bytes; a shorter property would be read past its end below.
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16) return {};
  // Left, right, top, bottom, in X pixels.
  const auto* sides = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  const qreal ratio = window->devicePixelRatioF();
  const auto side = [ratio](std::uint32_t pixels) { return qRound(pixels / ratio); };
  // QMargins takes left, top, right, bottom, so the middle two change places: the values 2, 2, 48,
  // 2 with ratio 2 give left 1, top 24, right 1, bottom 1.
  return QMargins(side(sides[0]), side(sides[2]), side(sides[1]), side(sides[3]));
}

bool IsFrameChange(const QByteArray& event_type, const void* message) {
  if (event_type != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit only says that the event was sent by another client, so it is masked off before
  // the type is compared.
  if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY) return false;
  xcb_connection_t* connection = Connection();
  return connection && reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom ==
                           AtomsOf(connection).frame_extents;
}

namespace {

// True also for a mapped window whose parent is unmapped, as when a window manager hides the frame
// of a minimised window. Such a window is still managed, so SetAbove must send a request for it. A
// window that has gone counts as unmapped.
bool Viewable(xcb_connection_t* connection, xcb_window_t window) {
  auto attributes = Get<xcb_get_window_attributes_reply_t>(
      connection, xcb_get_window_attributes(connection, window), xcb_get_window_attributes_reply);
  return attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
}

// Asks the window manager to add or remove up to two states of a window it manages.
void RequestStates(xcb_connection_t* connection, xcb_window_t native, bool on, xcb_atom_t first,
                   xcb_atom_t second) {
  const Atoms& atoms = AtomsOf(connection);
  // Zeroed first, so that the unused last data item is 0.
  xcb_client_message_event_t request{};
  request.response_type = XCB_CLIENT_MESSAGE;
  request.format = 32;
  request.window = native;
  request.type = atoms.state;
  request.data.data32[0] = on ? kStateAdd : kStateRemove;
  request.data.data32[1] = first;
  request.data.data32[2] = second;
  request.data.data32[3] = kSourceApplication;
  // The window manager selects these masks on the root window, which is how a message about
  // another client's window reaches it. The message is only queued; the caller flushes.
  xcb_send_event(connection, 0, RootOf(connection, native),
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&request));
}

// Writes the states on a window that no window manager has taken yet, keeping its others.
void WriteStates(xcb_connection_t* connection, xcb_window_t native, bool on,
                 const std::vector<xcb_atom_t>& changed) {
  const Atoms& atoms = AtomsOf(connection);
  // The property is replaced as a whole, so the present states are read first and merged. Adding
  // skip-taskbar and skip-pager to a list that holds only skip-taskbar appends just the pager,
  // without a duplicate.
  std::vector<xcb_atom_t> states = States(connection, native, atoms.state);
  const std::vector<xcb_atom_t> before = states;
  for (const xcb_atom_t atom : changed) {
    const auto found = std::find(states.begin(), states.end(), atom);
    if (on && found == states.end()) states.push_back(atom);
    if (!on && found != states.end()) states.erase(found);
  }
  // Writing an equal list would still send property events to the clients that watch the window.
  if (states == before) return;
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, native, atoms.state, XCB_ATOM_ATOM, 32,
                      static_cast<std::uint32_t>(states.size()), states.data());
}

}  // namespace

void SetSkipTaskbar(QWidget* window, bool skip, bool mapped) {
  xcb_connection_t* connection = Connection();
  if (!connection) return;
  const Atoms& atoms = AtomsOf(connection);
  // Unlike NativeWindow, winId() makes the native window if there is none, so that an unshown
  // window has something to write the states on.
  const auto native = static_cast<xcb_window_t>(window->winId());
  if (mapped)
    RequestStates(connection, native, skip, atoms.skip_taskbar, atoms.skip_pager);
  else
    WriteStates(connection, native, skip, {atoms.skip_taskbar, atoms.skip_pager});
  // xcb buffers requests; without the flush this one could wait until something else empties the
  // buffer.
  xcb_flush(connection);
}

void SetOnAllDesktops(QWidget* window, bool all, bool mapped) {
  xcb_connection_t* connection = Connection();
  if (!connection) return;
  const Atoms& atoms = AtomsOf(connection);
  const auto native = static_cast<xcb_window_t>(window->winId());
  const xcb_window_t root = RootOf(connection, native);
  if (mapped) {
    // A mapped window leaves all desktops by being moved to a particular one, so the current
    // desktop has to be looked up for that case.
    std::uint32_t desktop = kAllDesktops;
    if (!all) {
      const std::vector<std::uint32_t> current = Items(
          connection,
          xcb_get_property(connection, 0, root, atoms.current_desktop, XCB_ATOM_CARDINAL, 0, 1),
          XCB_ATOM_CARDINAL);
      // A window manager that does not publish the current desktop leaves the list empty; the
      // first desktop, number 0, is taken then.
      desktop = current.empty() ? 0 : current.front();
    }
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = native;
    request.type = atoms.desktop;
    request.data.data32[0] = desktop;
    request.data.data32[1] = kSourceApplication;
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&request));
    RequestStates(connection, native, all, atoms.sticky, kNoAtom);
  } else {
    // Deleting the property, instead of writing a desktop number, leaves the choice of desktop to
    // the window manager when it maps the window.
    if (all)
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE, native, atoms.desktop,
                          XCB_ATOM_CARDINAL, 32, 1, &kAllDesktops);
    else
      xcb_delete_property(connection, native, atoms.desktop);
    WriteStates(connection, native, all, {atoms.sticky});
  }
  xcb_flush(connection);
}

void SetAbove(QWidget* window, bool above) {
  xcb_connection_t* connection = Connection();
  if (!connection) return;
  const Atoms& atoms = AtomsOf(connection);
  const auto native = static_cast<xcb_window_t>(window->winId());
  // Decided by the server's answer, not by Qt's isVisible(), which can already be true before the
  // window is mapped.
  if (Viewable(connection, native)) {
    RequestStates(connection, native, above, atoms.above, kNoAtom);
  } else {
    WriteStates(connection, native, above, {atoms.above});
    // Qt may have asked for the window to be mapped, and the window manager may have read the
    // states already: then only a request reaches it.
    if (window->isVisible()) RequestStates(connection, native, above, atoms.above, kNoAtom);
  }
  xcb_flush(connection);
}

std::optional<QRect> PanelRect() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // There may be no screen, for instance while none is connected.
  if (!screen) return std::nullopt;
  return PanelRect(screen->geometry());
}

std::optional<QRect> PanelRect(const QRect& monitor) {
  xcb_connection_t* connection = Connection();
  if (!connection) return std::nullopt;
  const Atoms& atoms = AtomsOf(connection);
  // Monitors joined into one X screen share this root, so docks on all of them are found here and
  // sorted out by rectangle later.
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;

  // Every request of a stage is sent before the first reply is awaited: a drag measures the panel
  // at each move, and this costs three round trips however many windows there are.
  const auto clients_cookie =
      xcb_get_property(connection, 0, root, atoms.client_list, XCB_ATOM_WINDOW, 0, 65536);
  // Sent before the client list's reply is read, so both answers share one round trip.
  const auto tree_cookie = xcb_query_tree(connection, root);
  std::vector<xcb_window_t> windows = Items(connection, clients_cookie, XCB_ATOM_WINDOW);
  if (auto tree = Get<xcb_query_tree_reply_t>(connection, tree_cookie, xcb_query_tree_reply)) {
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // Both sources are needed: a window manager that puts clients into frames leaves them no
    // longer children of the root, while a dock it does not list as a client can still be one.
    windows.insert(windows.end(), children, children + xcb_query_tree_children_length(tree.get()));
  }
  // std::unique removes only neighbours, so equal ids must be brought together first: 5, 9, 5
  // becomes 5, 5, 9 and then 5, 9.
  std::sort(windows.begin(), windows.end());
  windows.erase(std::unique(windows.begin(), windows.end()), windows.end());

  // Both lists run parallel to the windows: index i of each belongs to window i.
  std::vector<xcb_get_property_cookie_t> types;
  std::vector<xcb_get_window_attributes_cookie_t> attributes;
  for (const xcb_window_t window : windows) {
    types.push_back(
        xcb_get_property(connection, 0, window, atoms.window_type, XCB_ATOM_ATOM, 0, 32));
    attributes.push_back(xcb_get_window_attributes(connection, window));
  }
  std::vector<xcb_window_t> docks;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    // A window may name several types in order of preference; a dock type at any place in the list
    // counts.
    const std::vector<std::uint32_t> type = Items(connection, types[i], XCB_ATOM_ATOM);
    auto state = Get<xcb_get_window_attributes_reply_t>(connection, attributes[i],
                                                        xcb_get_window_attributes_reply);
    // Stricter than Viewable: a dock that is mapped under an unmapped parent is left out. A window
    // destroyed since the listing has no reply and is skipped.
    if (state && state->map_state == XCB_MAP_STATE_VIEWABLE &&
        std::find(type.begin(), type.end(), atoms.window_type_dock) != type.end())
      docks.push_back(windows[i]);
  }

  std::vector<xcb_get_geometry_cookie_t> geometries;
  std::vector<xcb_translate_coordinates_cookie_t> origins;
  for (const xcb_window_t dock : docks) {
    geometries.push_back(xcb_get_geometry(connection, dock));
    // A window's geometry gives its position within its parent, which may be a frame, so its inner
    // corner 0,0 is translated to the root instead.
    origins.push_back(xcb_translate_coordinates(connection, dock, root, 0, 0));
  }
  std::optional<QRect> panel;
  for (std::size_t i = 0; i < docks.size(); ++i) {
    auto geometry =
        Get<xcb_get_geometry_reply_t>(connection, geometries[i], xcb_get_geometry_reply);
    auto origin = Get<xcb_translate_coordinates_reply_t>(connection, origins[i],
                                                         xcb_translate_coordinates_reply);
    // Checked only after both replies have been fetched, so that neither is left waiting in the
    // connection when a dock has vanished.
    if (!geometry || !origin) continue;
    // The outer corner, border included, as xwininfo reports it.
    const int border = geometry->border_width;
    // The translated corner lies inside the border: inner corner 1,1053 with border 1 and size
    // 1918x26 gives 0,1052 and 1920x28 before the conversion.
    const QRect rect = FromNative(QRect(origin->dst_x - border, origin->dst_y - border,
                                        geometry->width + 2 * border,
                                        geometry->height + 2 * border));
    // The monitor is in Qt's pixels, so the test has to come after the conversion.
    if (!monitor.contains(rect.center())) continue;
    // Of two equally large docks the one with the lower window id stays, as the list is sorted.
    if (!panel || rect.width() * rect.height() > panel->width() * panel->height()) panel = rect;
  }
  return panel;
}

}  // namespace wm
