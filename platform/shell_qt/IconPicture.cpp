#include "platform/shell_qt/IconPicture.h"

#include <mutex>

#include "platform/shell/Icon.h"

namespace shell {

QIcon IconPicture(HICON icon) {
  const std::string& name = IconName(icon);
  if (name.empty()) return {};
  const QString qname = QString::fromStdString(name);
  if (qname.startsWith('/') || qname.startsWith(":/")) return QIcon(qname);
  static std::once_flag once;
  std::call_once(once, [] {
    // Without a desktop session (a bare X server, or offscreen) Qt knows no icon theme.
    if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == "hicolor")
      QIcon::setFallbackThemeName("Adwaita");
  });
  return QIcon::fromTheme(qname);
}

}  // namespace shell
