// Dolphin's half of the shellmenu service (MenuService.h): asks the running host for the menu of
// the selected files and shows it as Dolphin's own items. All menu logic stays in the host; this
// only carries the request, turns the answer into QActions and runs the host for a chosen item.

#include <KAbstractFileItemActionPlugin>
#include <KFileItemListProperties>
#include <KPluginFactory>

#include <QAction>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <unistd.h>

namespace {

// Dolphin asks for its actions on the UI thread while the menu is being built: this is all the
// time the service gets, a host start included.
constexpr int kBudgetMs = 100;
constexpr int kRetryMs = 5;
// A menu opened again right away (a click that missed, a second look) needs no new answer; a
// rename made elsewhere shows in the menu after this long.
constexpr qint64 kCacheMs = 2000;

QString SocketPath() {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (runtime.startsWith('/'))
    return QFile::decodeName(runtime) + QStringLiteral("/brindlework/shellmenu.socket");
  return QStringLiteral("/tmp/brindlework-%1/shellmenu.socket").arg(getuid());
}

QString HostProgram() {
  const QString found = QStandardPaths::findExecutable(QStringLiteral("shellmenu"));
  return found.isEmpty() ? QStringLiteral(SHELLMENU_HOST) : found;
}

struct CachedAnswer {
  QStringList uris;
  QJsonObject answer;
  QElapsedTimer age;
};

CachedAnswer& Cache() {
  static CachedAnswer cache;
  return cache;
}

void DropCache() { Cache().age.invalidate(); }

// The service's answer, or an empty object when it gave none in time.
QJsonObject AskService(const QStringList& uris, const QString& host) {
  QDeadlineTimer deadline(kBudgetMs);
  QByteArray request = "menu 1\n";
  for (const QString& uri : uris) request += uri.toLatin1() + '\n';
  request += '\n';

  QLocalSocket socket;
  const QString path = SocketPath();
  for (bool started = false;;) {
    socket.connectToServer(path);
    if (socket.waitForConnected(int(deadline.remainingTime()))) break;
    const QLocalSocket::LocalSocketError error = socket.error();
    socket.abort();
    if (error != QLocalSocket::ServerNotFoundError && error != QLocalSocket::ConnectionRefusedError)
      return {};
    if (!started) {
      // A second copy started meanwhile finds this one listening and leaves. The service
      // outlives the menu: started from "/", it keeps no folder of the user's busy.
      QProcess::startDetached(host, {QStringLiteral("--serve")}, QDir::rootPath());
      started = true;
    }
    if (deadline.remainingTime() <= kRetryMs) return {};
    QThread::msleep(kRetryMs);
  }

  socket.write(request);
  QByteArray text;
  while (socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
    socket.waitForReadyRead(int(deadline.remainingTime()));
    text += socket.readAll();
  }
  text += socket.readAll();
  // An answer cut short by the deadline is no JSON object.
  const QJsonObject answer = QJsonDocument::fromJson(text).object();
  if (answer.value(QStringLiteral("version")).toInt() != 1 ||
      answer.contains(QStringLiteral("error")))
    return {};
  return answer;
}

// The text as a menu shows it literally: '&' would mark a mnemonic and a tab would start the
// shortcut column.
QString MenuText(QString shown) {
  shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
  shown.replace(QLatin1Char('\t'), QLatin1Char(' '));
  return shown;
}

void RunHost(const QString& host, const QStringList& arguments) {
  DropCache();
  QProcess::startDetached(host, arguments);
}

class MenuBuilder {
 public:
  MenuBuilder(const QStringList& uris, const QString& host, QWidget* parentWidget)
      : uris_(uris), host_(host), parentWidget_(parentWidget) {}

  QList<QAction*> Actions(const QJsonArray& items, QObject* parent) const {
    QList<QAction*> actions;
    for (const QJsonValue& value : items) {
      const QJsonObject item = value.toObject();
      const QString type = item.value(QStringLiteral("type")).toString();
      auto* action = new QAction(parent);
      if (type == QLatin1String("separator")) {
        action->setSeparator(true);
      } else if (type == QLatin1String("submenu") || type == QLatin1String("command")) {
        Describe(action, item);
        if (type == QLatin1String("submenu"))
          AddSubmenu(action, item.value(QStringLiteral("items")).toArray());
        else
          ConnectCommand(action, item);
      } else {
        delete action;
        continue;
      }
      actions.append(action);
    }
    return actions;
  }

  QAction* Command(const QString& text, const QStringList& arguments, QObject* parent) const {
    auto* action = new QAction(MenuText(text), parent);
    QObject::connect(action, &QAction::triggered, action,
                     [host = host_, arguments] { RunHost(host, arguments); });
    return action;
  }

 private:
  static void Describe(QAction* action, const QJsonObject& item) {
    action->setText(MenuText(item.value(QStringLiteral("text")).toString()));
    action->setEnabled(item.value(QStringLiteral("enabled")).toBool(true));
    if (item.value(QStringLiteral("default")).toBool()) {
      QFont font = action->font();
      font.setBold(true);
      action->setFont(font);
    }
    const QString help = item.value(QStringLiteral("help")).toString();
    action->setStatusTip(help);
    action->setToolTip(help);
  }

  void AddSubmenu(QAction* action, const QJsonArray& items) const {
    // The menu lives as long as its action, not as long as the window that parents it.
    auto* menu = new QMenu(parentWidget_);
    menu->setTitle(action->text());
    menu->setToolTipsVisible(true);
    menu->addActions(Actions(items, menu));
    action->setMenu(menu);
    QObject::connect(action, &QObject::destroyed, menu, &QObject::deleteLater);
  }

  void ConnectCommand(QAction* action, const QJsonObject& item) const {
    const QJsonValue handler = item.value(QStringLiteral("handler"));
    const QJsonValue offset = item.value(QStringLiteral("offset"));
    if (!handler.isString() || !offset.isDouble()) return;  // the information line runs nothing
    const QStringList arguments =
        QStringList{QStringLiteral("--invoke"),  QString::number(offset.toInt()),
                    QStringLiteral("--handler"), handler.toString(),
                    QStringLiteral("--uris"),    QStringLiteral("--")} +
        uris_;
    QObject::connect(action, &QAction::triggered, action,
                     [host = host_, arguments] { RunHost(host, arguments); });
  }

  QStringList uris_;
  QString host_;
  QWidget* parentWidget_;
};

}  // namespace

class ShellMenuFileItemAction : public KAbstractFileItemActionPlugin {
  Q_OBJECT

 public:
  ShellMenuFileItemAction(QObject* parent, const QVariantList&)
      : KAbstractFileItemActionPlugin(parent) {}

  QList<QAction*> actions(const KFileItemListProperties& items, QWidget* parentWidget) override {
    // Dolphin keeps the plugin as long as its window and asks again for every menu: the actions
    // of the menu before go now, or each right-click would leave its menu behind.
    delete shown_;
    shown_ = new QObject(this);

    QStringList uris;
    for (const QUrl& url : items.urlList()) {
      if (!url.isLocalFile()) return {};
      uris.append(QString::fromLatin1(url.toEncoded()));
    }
    if (uris.isEmpty()) return {};

    const QString host = HostProgram();
    CachedAnswer& cache = Cache();
    QJsonObject answer;
    if (cache.age.isValid() && cache.age.elapsed() < kCacheMs && cache.uris == uris) {
      answer = cache.answer;
    } else {
      answer = AskService(uris, host);
      if (!answer.isEmpty()) {
        cache.uris = uris;
        cache.answer = answer;
        cache.age.start();
      }
    }

    const MenuBuilder builder(uris, host, parentWidget);
    const QJsonArray menu = answer.value(QStringLiteral("items")).toArray();
    const QJsonArray problems = answer.value(QStringLiteral("problems")).toArray();
    if (answer.isEmpty() || (menu.isEmpty() && !problems.isEmpty())) {
      // The host's own popup shows the menu, or says what went wrong.
      return {builder.Command(QStringLiteral("Quillon..."),
                              QStringList{QStringLiteral("--uris"), QStringLiteral("--")} + uris,
                              shown_)};
    }

    // No handler for these files (nothing registered, or only folders): nothing to show.
    if (menu.isEmpty()) return {};
    QList<QAction*> actions = builder.Actions(menu, shown_);
    const QJsonValue undo = answer.value(QStringLiteral("undo"));
    if (undo.isObject()) {
      QAction* action = builder.Command(undo[QStringLiteral("text")].toString(),
                                        {QStringLiteral("--undo")}, shown_);
      action->setEnabled(undo[QStringLiteral("enabled")].toBool(true));
      actions.append(action);
    }
    return actions;
  }

 private:
  QPointer<QObject> shown_;
};

K_PLUGIN_CLASS_WITH_JSON(ShellMenuFileItemAction, "shellmenufileitemaction.json")

#include "ShellMenuFileItemAction.moc"
