#include "platform/notify/ShellNotify.h"

#include <QApplication>
#include <QIcon>
#include <QPointer>
#include <QSystemTrayIcon>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "platform/messages/Messages.h"
#include "platform/graphics/Picture.h"

namespace notify {
namespace {

// What the shell reports for each kind of activation: the mouse messages of a press and release.
std::vector<UINT> MouseMessages(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Trigger:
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

class DesktopArea : public NotificationArea {
 public:
  bool Available() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }

  BOOL Notify(DWORD message, const NOTIFYICONDATAA& data) override {
    const Key key{data.hWnd, data.uID};
    const auto it = icons_.find(key);
    switch (message) {
      case NIM_ADD: {
        if (it != icons_.end()) return FALSE;
        Icon& icon = icons_[key];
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

 private:
  using Key = std::pair<HWND, UINT>;
  struct Icon {
    UINT callback_message = 0;
    bool reports = false;
    QIcon picture;
    QString tip;
    // A child of the application, so that it never outlives it; null without a widget application.
    QPointer<QSystemTrayIcon> tray;
    Icon() = default;
    Icon(const Icon&) = delete;
    Icon& operator=(const Icon&) = delete;
    ~Icon() { delete tray.data(); }
  };

  static void Apply(Icon& icon, const NOTIFYICONDATAA& data) {
    if (data.uFlags & NIF_MESSAGE) {
      icon.callback_message = data.uCallbackMessage;
      icon.reports = true;
    }
    if (data.uFlags & NIF_ICON) icon.picture = graphics::IconPicture(data.hIcon);
    if (data.uFlags & NIF_TIP)
      icon.tip = QString::fromUtf8(data.szTip,
                                   static_cast<qsizetype>(strnlen(data.szTip, sizeof data.szTip)));
    if (icon.tray) {
      icon.tray->setIcon(icon.picture);
      icon.tray->setToolTip(icon.tip);
      // Qt will not show an icon without a picture, so show it once it has one.
      if (!icon.tray->isVisible() && !icon.picture.isNull()) icon.tray->show();
    }
  }

  // Qt keeps a shown icon and puts it in a notification area that appears later.
  void CreateTray(const Key& key, Icon& icon) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    icon.tray = new QSystemTrayIcon(QCoreApplication::instance());
    QObject::connect(
        icon.tray, &QSystemTrayIcon::activated, icon.tray,
        [this, key](QSystemTrayIcon::ActivationReason reason) { Report(key, reason); });
  }

  void Report(const Key& key, QSystemTrayIcon::ActivationReason reason) {
    const auto it = icons_.find(key);
    if (it == icons_.end() || !it->second.reports) return;
    for (const UINT mouse : MouseMessages(reason))
      PostMessageA(key.first, it->second.callback_message, key.second, static_cast<LPARAM>(mouse));
  }

  std::map<Key, Icon> icons_;
};

NotificationArea* current_area = nullptr;

}  // namespace

NotificationArea& DesktopNotificationArea() {
  static DesktopArea area;
  return area;
}

bool NotificationAreaAvailable() {
  return (current_area ? *current_area : DesktopNotificationArea()).Available();
}

NotificationArea* SetNotificationArea(NotificationArea* area) {
  NotificationArea* previous = current_area ? current_area : &DesktopNotificationArea();
  current_area = area;
  return previous;
}

}  // namespace notify

BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATAA* data) {
  if (!data) return FALSE;
  notify::NotificationArea& area =
      notify::current_area ? *notify::current_area : notify::DesktopNotificationArea();
  return area.Notify(message, *data);
}
