#include "platform/notify/ShellNotify.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusServiceWatcher>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include "platform/graphics/Icon.h"
#include "platform/graphics/Picture.h"
#include "platform/messages/Messages.h"

namespace notify {
namespace {

constexpr const char* kWatcherService = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

// Whether a notification area over D-Bus is there now: a watcher on the session bus with a host
// registered, as Qt asks before it puts an icon on that protocol.
bool DBusAreaPresent() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface() ||
      !bus.interface()->isServiceRegistered(kWatcherService))
    return false;
  QDBusInterface watcher(kWatcherService, kWatcherPath, kWatcherService, bus);
  return watcher.isValid() && watcher.property("IsStatusNotifierHostRegistered").toBool();
}

// Qt takes the protocol once, for the whole run, when it first looks for a notification area;
// this asks at the same moment, so both agree.
bool UsesDBus() {
  static const bool dbus = DBusAreaPresent();
  return dbus;
}

xcb_connection_t* XConnection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// The X screen of the display, whose notification area owns _NET_SYSTEM_TRAY_S<screen>.
int XScreenNumber() {
  const char* display = std::getenv("DISPLAY");
  const char* colon = display ? std::strrchr(display, ':') : nullptr;
  const char* dot = colon ? std::strchr(colon, '.') : nullptr;
  return dot ? std::atoi(dot + 1) : 0;
}

xcb_atom_t TraySelection(xcb_connection_t* connection) {
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(XScreenNumber());
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
  std::free(reply);
  return atom;
}

// Whether an XEmbed notification area holds the screen's tray selection now.
bool XEmbedAreaPresent() {
  xcb_connection_t* connection = XConnection();
  if (!connection) return QSystemTrayIcon::isSystemTrayAvailable();
  const xcb_atom_t selection = TraySelection(connection);
  xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
      connection, xcb_get_selection_owner(connection, selection), nullptr);
  const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
  std::free(reply);
  return owned;
}

// Tells of a notification area that appears or goes, on either protocol: the owner of the X tray
// selection (through XFixes, which reports each new owner and the owner's end), and the D-Bus
// watcher's service and its hosts.
class AvailabilityWatch : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT

 public:
  explicit AvailabilityWatch(std::function<void()> changed) : changed_(std::move(changed)) {
    WatchXSelection();
    WatchDBus();
  }
  ~AvailabilityWatch() override {
    if (qApp) qApp->removeNativeEventFilter(this);
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (!xfixes_event_ || type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != xfixes_event_) return false;
    const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    if (notify->selection == selection_) Changed();
    return false;
  }

 public slots:
  void HostsChanged() { Changed(); }

 private:
  void WatchXSelection() {
    xcb_connection_t* connection = XConnection();
    if (!connection) return;
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present) return;
    std::free(xcb_xfixes_query_version_reply(
        connection,
        xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
        nullptr));
    selection_ = TraySelection(connection);
    const xcb_setup_t* setup = xcb_get_setup(connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    for (int n = XScreenNumber(); n > 0 && screens.rem; --n) xcb_screen_next(&screens);
    if (!screens.rem) return;
    xcb_xfixes_select_selection_input(
        connection, screens.data->root, selection_,
        XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
            XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
            XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(connection);
    xfixes_event_ = static_cast<uint8_t>(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
    qApp->installNativeEventFilter(this);
  }

  void WatchDBus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    auto* service = new QDBusServiceWatcher(kWatcherService, bus,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(service, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { Changed(); });
    for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
      bus.connect(kWatcherService, kWatcherPath, kWatcherService, signal, this,
                  SLOT(HostsChanged()));
  }

  // Once per pass of the event loop, after the event: a panel that restarts ends one area and
  // makes the next within a moment.
  void Changed() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
      pending_ = false;
      if (changed_) changed_();
    });
  }

  std::function<void()> changed_;
  xcb_atom_t selection_ = XCB_ATOM_NONE;
  uint8_t xfixes_event_ = 0;
  bool pending_ = false;
};

// What the shell reports for each kind of activation: the mouse messages of a press and release.
std::vector<UINT> MouseMessages(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Trigger:
      // A notification area over D-Bus has no double-click: its activation is the icon's primary
      // action, which a double-click is elsewhere. Reported as the shell reports a double-click.
      if (UsesDBus()) return {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP};
      return {WM_LBUTTONDOWN, WM_LBUTTONUP};
    case QSystemTrayIcon::DoubleClick:
      return {WM_LBUTTONDBLCLK, WM_LBUTTONUP};
    case QSystemTrayIcon::Context:
      return {WM_RBUTTONDOWN, WM_RBUTTONUP};
    case QSystemTrayIcon::MiddleClick:
      return {WM_MBUTTONDOWN, WM_MBUTTONUP};
    default:
      return {};
  }
}

// What a handle shows, to tell whether a new handle changes the picture.
struct PictureKey {
  std::string name;
  std::optional<graphics::IconPixels> pixels;
  bool null = true;

  static PictureKey Of(HICON icon) {
    PictureKey key;
    key.null = icon == nullptr;
    key.name = graphics::IconName(icon);
    if (const graphics::IconPixels* pixels = graphics::OwnPixels(icon)) key.pixels = *pixels;
    return key;
  }
  bool operator==(const PictureKey& other) const {
    if (null != other.null || name != other.name || pixels.has_value() != other.pixels.has_value())
      return false;
    return !pixels || (pixels->width == other.pixels->width &&
                       pixels->height == other.pixels->height && pixels->argb == other.pixels->argb);
  }
};

class DesktopArea : public NotificationArea {
 public:
  bool Available() const override {
    // Asked first, as Qt does, so that the protocol is taken before Qt's own look.
    return UsesDBus() ? DBusAreaPresent() : XEmbedAreaPresent();
  }

  BOOL Notify(DWORD message, const NOTIFYICONDATAA& data) override {
    const Key key{data.hWnd, data.uID};
    const auto it = icons_.find(key);
    switch (message) {
      case NIM_ADD: {
        if (it != icons_.end()) return FALSE;
        Icon& icon = icons_[key];
        icon.menu = menus_[key];
        CreateTray(key, icon);
        Apply(icon, data);
        return TRUE;
      }
      case NIM_MODIFY:
        if (it == icons_.end()) return FALSE;
        Apply(it->second, data);
        return TRUE;
      case NIM_DELETE:
        if (it == icons_.end()) return FALSE;
        icons_.erase(it);
        return TRUE;
      default:
        return FALSE;
    }
  }

  void SetMenu(HWND window, UINT id, QMenu* menu) override {
    const Key key{window, id};
    menus_[key] = menu;
    const auto it = icons_.find(key);
    if (it == icons_.end()) return;
    it->second.menu = menu;
    ApplyMenu(it->second);
  }

  void WatchAvailability(std::function<void()> changed) override {
    watch_.reset();
    if (changed && qobject_cast<QApplication*>(QCoreApplication::instance())) {
      // Asked once before the watch starts, so that the protocol is taken as Qt takes it.
      UsesDBus();
      watch_ = std::make_unique<AvailabilityWatch>(std::move(changed));
    }
  }

 private:
  using Key = std::pair<HWND, UINT>;
  struct Icon {
    UINT callback_message = 0;
    bool reports = false;
    QIcon picture;
    PictureKey shown;
    QString tip;
    QPointer<QMenu> menu;
    // A child of the application, so that it never outlives it; null without a widget application.
    QPointer<QSystemTrayIcon> tray;
    Icon() = default;
    Icon(const Icon&) = delete;
    Icon& operator=(const Icon&) = delete;
    ~Icon() { delete tray.data(); }
  };

  // Each change reaches the desktop once: an unchanged picture or tooltip is not sent again, as
  // each costs the panel a repaint (and over D-Bus a signal and a fetch).
  static void Apply(Icon& icon, const NOTIFYICONDATAA& data) {
    if (data.uFlags & NIF_MESSAGE) {
      icon.callback_message = data.uCallbackMessage;
      icon.reports = true;
    }
    bool new_picture = false, new_tip = false;
    if (data.uFlags & NIF_ICON) {
      PictureKey key = PictureKey::Of(data.hIcon);
      if (!(key == icon.shown) || icon.picture.isNull()) {
        icon.picture = graphics::IconPicture(data.hIcon);
        icon.shown = std::move(key);
        new_picture = true;
      }
    }
    if (data.uFlags & NIF_TIP) {
      const QString tip = QString::fromUtf8(
          data.szTip, static_cast<qsizetype>(strnlen(data.szTip, sizeof data.szTip)));
      new_tip = tip != icon.tip;
      icon.tip = tip;
    }
    if (icon.tray) {
      if (new_picture) icon.tray->setIcon(icon.picture);
      if (new_tip) icon.tray->setToolTip(icon.tip);
      // Qt will not show an icon without a picture, so show it once it has one.
      if (!icon.tray->isVisible() && !icon.picture.isNull()) icon.tray->show();
    }
  }

  // Only where the desktop opens the menu itself: on XEmbed Qt would pop a context menu up on the
  // right press beside the one the program opens.
  static void ApplyMenu(Icon& icon) {
    if (icon.tray && UsesDBus()) icon.tray->setContextMenu(icon.menu.data());
  }

  // Qt keeps a shown icon and puts it in a notification area that appears later.
  void CreateTray(const Key& key, Icon& icon) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    UsesDBus();
    icon.tray = new QSystemTrayIcon(QCoreApplication::instance());
    QObject::connect(
        icon.tray, &QSystemTrayIcon::activated, icon.tray,
        [this, key](QSystemTrayIcon::ActivationReason reason) { Report(key, reason); });
    ApplyMenu(icon);
  }

  void Report(const Key& key, QSystemTrayIcon::ActivationReason reason) {
    const auto it = icons_.find(key);
    if (it == icons_.end() || !it->second.reports) return;
    for (const UINT mouse : MouseMessages(reason))
      PostMessageA(key.first, it->second.callback_message, key.second, static_cast<LPARAM>(mouse));
  }

  std::map<Key, Icon> icons_;
  std::map<Key, QPointer<QMenu>> menus_;
  std::unique_ptr<AvailabilityWatch> watch_;
};

NotificationArea* current_area = nullptr;

NotificationArea& CurrentArea() { return current_area ? *current_area : DesktopNotificationArea(); }

}  // namespace

NotificationArea& DesktopNotificationArea() {
  static DesktopArea area;
  return area;
}

bool NotificationAreaAvailable() { return CurrentArea().Available(); }

void SetIconMenu(HWND window, UINT id, QMenu* menu) { CurrentArea().SetMenu(window, id, menu); }

void OnAvailabilityChange(std::function<void()> changed) {
  CurrentArea().WatchAvailability(std::move(changed));
}

NotificationArea* SetNotificationArea(NotificationArea* area) {
  NotificationArea* previous = current_area ? current_area : &DesktopNotificationArea();
  current_area = area;
  return previous;
}

}  // namespace notify

BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATAA* data) {
  if (!data) return FALSE;
  return notify::CurrentArea().Notify(message, *data);
}

#include "ShellNotify.moc"
