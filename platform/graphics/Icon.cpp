/*
 * An icon handle is a heap object holding either a name or pixels, and callers tell the two kinds
 * apart through IconName and OwnPixels. CopyIcon duplicates the whole object, pixels included, so
 * each copy needs its own DestroyIcon. ThemeHasIcon uses no handle: it looks names up in a set
 * shared by the process.
 */
#include "platform/graphics/Icon.h"

#include <QDir>
#include <QDirIterator>
#include <QStandardPaths>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <utility>

struct HICON__ {
  std::string name;
  std::optional<graphics::IconPixels> pixels;
};

namespace graphics {

HICON CreateThemeIcon(std::string name) { return new HICON__{std::move(name), std::nullopt}; }

HICON CreatePixelIcon(IconPixels pixels) {
  // The product is taken in size_t, since two large int sides could overflow an int.
  if (pixels.width <= 0 || pixels.height <= 0 ||
      pixels.argb.size() != static_cast<std::size_t>(pixels.width) * pixels.height)
    return nullptr;
  return new HICON__{{}, std::move(pixels)};
}

const std::string& IconName(HICON icon) {
  // Static, because the function returns a reference that must outlive the call.
  static const std::string none;
  return icon ? icon->name : none;
}

const IconPixels* OwnPixels(HICON icon) { return icon && icon->pixels ? &*icon->pixels : nullptr; }

bool ThemeHasIcon(const std::string& name) {
  // The names of all installed theme icons, read once: a lookup on every keystroke must not walk
  // the theme folders again.
  static std::once_flag once;
  static std::unordered_set<std::string> names;
  // Icons installed after the first call stay unknown until the process restarts.
  std::call_once(once, [] {
    QStringList roots = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, "icons",
                                                  QStandardPaths::LocateDirectory);
    roots << QDir::homePath() + "/.icons" << "/usr/share/pixmaps";
    for (const QString& root : roots) {
      QDirIterator it(root, {"*.png", "*.svg", "*.xpm"}, QDir::Files,
                      QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
      while (it.hasNext()) names.insert(it.nextFileInfo().completeBaseName().toStdString());
    }
  });
  return names.count(name) != 0;
}

}  // namespace graphics

HICON CopyIcon(HICON icon) { return icon ? new HICON__(*icon) : nullptr; }

BOOL DestroyIcon(HICON icon) {
  delete icon;
  return icon ? TRUE : FALSE;
}
