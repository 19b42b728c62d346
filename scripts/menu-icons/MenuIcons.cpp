// Shows the suite's menu entries as the desktop would: read from the applications folders of
// XDG_DATA_DIRS, each with its themed icon, in three popup menus at 16, 32 and 48 pixels. Prints
// where each entry and icon came from, then writes the file named by its argument once the menus
// are on the screen, so that the caller can take its picture.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QProxyStyle>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct Entry {
  QString file, name, icon;
};

// The first file of each name wins, as in a menu built by the desktop-entry rules.
std::vector<Entry> ReadEntries(const QStringList& names) {
  std::vector<Entry> entries;
  for (const QString& name : names) {
    for (const QString& data :
         qEnvironmentVariable("XDG_DATA_DIRS").split(':', Qt::SkipEmptyParts)) {
      QFile file(data + "/applications/" + name);
      if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
      Entry entry{file.fileName(), {}, {}};
      QTextStream in(&file);
      while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith("Name=")) entry.name = line.mid(5);
        if (line.startsWith("Icon=")) entry.icon = line.mid(5);
      }
      entries.push_back(entry);
      break;
    }
  }
  return entries;
}

class IconSizeStyle : public QProxyStyle {
 public:
  explicit IconSizeStyle(int size) : QProxyStyle("Fusion"), size_(size) {}
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    if (metric == PM_SmallIconSize) return size_;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }

 private:
  int size_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: menu-icons READY_FILE\n");
    return 2;
  }
  QIcon::setThemeName("hicolor");
  std::printf("icon theme search paths: %s\n", qPrintable(QIcon::themeSearchPaths().join(':')));
  const std::vector<Entry> entries =
      ReadEntries({"brindlework-quillon.desktop", "brindlework-ramtide.desktop"});
  std::vector<std::unique_ptr<QMenu>> menus;
  std::vector<std::unique_ptr<IconSizeStyle>> styles;
  int left = 10;
  for (const int size : {16, 32, 48}) {
    styles.push_back(std::make_unique<IconSizeStyle>(size));
    auto menu = std::make_unique<QMenu>();
    menu->setStyle(styles.back().get());
    menu->addSection(QString("%1 px").arg(size));
    for (const Entry& entry : entries) {
      const QIcon icon = QIcon::fromTheme(entry.icon);
      std::printf("%d px: %s (%s): icon %s %s\n", size, qPrintable(entry.name),
                  qPrintable(entry.file), qPrintable(entry.icon),
                  icon.isNull() ? "NOT FOUND" : "found");
      menu->addAction(icon, entry.name);
    }
    menu->popup(QPoint(left, 10));
    left += menu->sizeHint().width() + 20;
    menus.push_back(std::move(menu));
  }
  std::fflush(stdout);
  QTimer::singleShot(1500, [&] {
    QFile ready(argv[1]);
    ready.open(QIODevice::WriteOnly);
  });
  return app.exec();
}
