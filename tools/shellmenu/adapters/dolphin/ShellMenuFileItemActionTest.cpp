// Loads the built plugin as Dolphin does and runs it against a stand-in service on a socket and a
// stand-in host on PATH that logs the command lines it is started with.

#include <KAbstractFileItemActionPlugin>
#include <KFileItem>
#include <KFileItemListProperties>
#include <KPluginFactory>
#include <KPluginMetaData>

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Answers every connection with one fixed text, as the service does, and keeps the requests.
class StandInService {
 public:
  // With delayMs above 0 the socket appears late: until Run() binds it, the plugin finds no server
  // and goes into its start-and-retry loop.
  StandInService(const QString& path, const QByteArray& answer, int delayMs)
      : answer_(answer), thread_([this, path, delayMs] { Run(path, delayMs); }) {}
  // Blocks until Run() has returned, so the thread never touches destroyed members and the socket
  // is gone before the next test. A delay still running is slept out first; then the loop ends
  // without a single pass.
  ~StandInService() {
    stop_ = true;
    thread_.join();
  }
  // Returns a copy made under the lock, because the service thread may be appending at the same
  // moment.
  QList<QByteArray> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  void Run(const QString& path, int delayMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path);
    // A socket file left at this path would make bind() fail.
    unlink(address.sun_path);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 4) != 0)
      qFatal("stand-in service: cannot listen on %s", address.sun_path);
    while (!stop_) {
      pollfd ready{listener, POLLIN, 0};
      // The 20 ms timeout lets the loop look at stop_ again even when nobody connects; a plain
      // accept() would block and hang the destructor's join.
      if (poll(&ready, 1, 20) <= 0) continue;
      const int peer = accept(listener, nullptr, nullptr);
      QByteArray request;
      char buffer[4096];
      // An empty line ends a request. Reading to end of file instead would deadlock, as the plugin
      // keeps its end open while it waits for the answer.
      while (!request.endsWith("\n\n")) {
        const ssize_t got = read(peer, buffer, sizeof buffer);
        if (got <= 0) break;
        request.append(buffer, int(got));
      }
      {
        // Recorded before the answer goes out, so a test that has its menu is sure to find the
        // request in Requests().
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.append(request);
      }
      if (write(peer, answer_.constData(), size_t(answer_.size())) != answer_.size())
        qWarning("stand-in service: short write");
      // Closing marks the end of the answer: the plugin reads until the connection drops, and
      // would otherwise wait out its whole budget.
      close(peer);
    }
    close(listener);
    // Leaves no socket behind, so a later test decides for itself whether a service exists.
    unlink(address.sun_path);
  }

  QByteArray answer_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  QList<QByteArray> requests_;
  // Has to stay the last member: members are initialised in declaration order, and the thread uses
  // answer_, stop_, mutex_ and requests_ as soon as it starts.
  std::thread thread_;
};

// One answer that reaches each branch of the menu builder: a submenu, a separator, a command with
// '&' in its text, a command without handler or offset that is both disabled and bold, and a
// disabled undo entry.
const QByteArray kMenu = R"({"version": 1,
 "items": [{"type": "submenu", "text": "Quillon...", "handler": null, "offset": null,
            "enabled": true, "default": false, "help": null, "items": [
   {"type": "command", "text": "Rename...", "handler": "Quillon", "offset": 1,
    "enabled": true, "default": false, "help": "Rename the files one by one"},
   {"type": "separator"},
   {"type": "command", "text": "Rename to \"Tom & Jerry_003.jpg\" etc.", "handler": "Quillon",
    "offset": 2, "enabled": true, "default": false, "help": null},
   {"type": "command", "text": "<Multiple files>", "handler": null, "offset": null,
    "enabled": false, "default": true, "help": null}]}],
 "undo": {"text": "Undo rename", "enabled": false},
 "problems": []})";

// The bytes that a file: URI names, decoded here by hand rather than by the QUrl that made it.
QByteArray PathOf(const QByteArray& uri) {
  QByteArray path;
  for (int i = int(qstrlen("file://")); i < uri.size(); ++i) {
    if (uri[i] == '%') {
      // For "%20" the two characters after '%' are read as hexadecimal, giving byte 32, a space.
      // Adding 2 to i, plus the loop's own step, moves past all three characters.
      path.append(char(uri.mid(i + 1, 2).toInt(nullptr, 16)));
      i += 2;
    } else {
      path.append(uri[i]);
    }
  }
  return path;
}

// Separators become "-", so one list comparison checks kind, order and wording together.
QStringList Texts(const QList<QAction*>& actions) {
  QStringList texts;
  for (const QAction* action : actions) texts.append(action->isSeparator() ? "-" : action->text());
  return texts;
}

}  // namespace

// The slots share one plugin instance and one temporary folder, so the plugin's answer cache and
// the host log carry over from one test to the next. Each test therefore has to take the starts it
// causes off the log.
class ShellMenuFileItemActionTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY(QDir(dir_.path()).mkpath("run/brindlework"));
    QVERIFY(QDir(dir_.path()).mkpath("bin"));
    QFile host(dir_.filePath("bin/shellmenu"));
    // The shell repeats the format for each argument, so a start with "--serve" logs "--serve" and
    // an empty line. Appending keeps several starts in order for nextStart().
    QVERIFY(host.open(QIODevice::WriteOnly));
    // One argument a line, a blank line after each start.
    host.write("#!/bin/sh\nprintf '%s\\n' \"$@\" '' >> '" + QFile::encodeName(log()) + "'\n");
    host.close();
    QVERIFY(host.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.filePath("run")));
    qputenv("PATH", QFile::encodeName(dir_.filePath("bin")) + ':' + qgetenv("PATH"));
    plugin_ = KPluginFactory::instantiatePlugin<KAbstractFileItemActionPlugin>(
                  KPluginMetaData(QStringLiteral(PLUGIN_FILE)), this)
                  .plugin;
    QVERIFY(plugin_);
  }

  void menuFromAnswer() {
    // Each name holds characters that must be percent-encoded: a raw line break would split the
    // request line, and a raw '#' or '?' would end the path of the URI.
    const QStringList names{"Tom & Jerry.jpg", "50% #1 ?.jpg", "Ünïcödé\nline.jpg"};
    StandInService service(socketPath(), kMenu, 0);
    QList<QAction*> actions = actionsFor(names);
    QCOMPARE(Texts(actions), QStringList({"Quillon...", "Undo rename"}));
    QVERIFY(!actions[1]->isEnabled());

    const QList<QByteArray> request = service.Requests().value(0).split('\n');
    // For three names the split gives six parts: "menu 1", three URIs and two empty ones from the
    // closing line breaks. value(0) yields an empty array when no request came, so the test fails
    // here instead of crashing.
    QCOMPARE(request.size(), names.size() + 3);
    QCOMPARE(request.first(), QByteArray("menu 1"));
    QCOMPARE(request.mid(names.size() + 1), QList<QByteArray>({"", ""}));
    for (int i = 0; i < names.size(); ++i) {
      QVERIFY2(!request[i + 1].contains(' ') && !request[i + 1].contains('#') &&
                   !request[i + 1].contains('?'),
               request[i + 1].constData());
      QCOMPARE(PathOf(request[i + 1]), QFile::encodeName(dir_.filePath(names[i])));
    }

    const QList<QAction*> items = actions[0]->menu()->actions();
    QCOMPARE(Texts(items), QStringList({"Rename...", "-", "Rename to \"Tom && Jerry_003.jpg\" etc.",
                                        "<Multiple files>"}));
    QCOMPARE(items[0]->toolTip(), QString("Rename the files one by one"));
    QCOMPARE(items[0]->statusTip(), QString("Rename the files one by one"));
    QVERIFY(!items[0]->font().bold());
    QVERIFY(!items[3]->isEnabled());
    QVERIFY(items[3]->font().bold());

    // The next menu takes the place of the one before, which the host keeps no longer. The same
    // selection again is answered from the cache; a chosen command drops it.
    const QPointer<QMenu> before = actions[0]->menu();
    // Copied now, because the next actionsFor() deletes the actions that items points to.
    const QStringList texts = Texts(items);
    actions = actionsFor(names);
    // The submenu is removed with deleteLater(), so it lives on until the event loop handles
    // deferred deletions.
    QTest::qWait(0);
    QVERIFY(!before);
    QCOMPARE(service.Requests().size(), 1);
    const QList<QAction*> again = actions[0]->menu()->actions();
    QCOMPARE(Texts(again), texts);
    // This is the entry with offset 2, counting the separator as index 1.
    again[2]->trigger();
    QStringList expected{"--invoke", "2", "--handler", "Quillon", "--uris", "--"};
    for (const QByteArray& uri : request.mid(1, names.size())) expected.append(uri);
    QCOMPARE(nextStart(), expected);
    again[3]->trigger();  // the information line runs nothing
    actions = actionsFor(names);
    // The command triggered above dropped the cache, so the same selection had to be asked for
    // again.
    QCOMPARE(service.Requests().size(), 2);
    actions.last()->trigger();
    QCOMPARE(nextStart(), QStringList({"--undo"}));
  }

  void withoutMenu_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("delayMs");  // before the service listens; -1: it never does
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("started");  // whether the host was started to serve

    const QByteArray problems = R"({"version": 1, "items": [], "problems": ["Quillon: broken"]})";
    QTest::newRow("no service") << QByteArray() << -1 << QStringList{"Quillon..."} << true;
    // 30 ms fits in the plugin's 100 ms budget, so a retry connects and the real menu appears; the
    // 300 ms of the next row does not.
    QTest::newRow("service starting")
        << kMenu << 30 << QStringList{"Quillon...", "Undo rename"} << true;
    QTest::newRow("service too slow") << kMenu << 300 << QStringList{"Quillon..."} << true;
    QTest::newRow("only problems") << problems << 0 << QStringList{"Quillon..."} << false;
    QTest::newRow("protocol error") << QByteArray(R"({"version": 1, "error": "bad"})") << 0
                                    << QStringList{"Quillon..."} << false;
    QTest::newRow("cut short") << kMenu.left(40) << 0 << QStringList{"Quillon..."} << false;
    // Without items and without problems there is nothing to report, so not even the fallback
    // entry is shown.
    QTest::newRow("empty menu") << QByteArray(R"({"version": 1, "items": [], "problems": []})") << 0
                                << QStringList{} << false;
  }

  void withoutMenu() {
    QFETCH(QByteArray, answer);
    QFETCH(int, delayMs);
    QFETCH(QStringList, texts);
    QFETCH(bool, started);
    std::unique_ptr<StandInService> service;
    if (delayMs >= 0) service.reset(new StandInService(socketPath(), answer, delayMs));
    // Gives the service thread time to listen. Otherwise the plugin could find no socket and start
    // the host, which the rows with started false rule out.
    if (delayMs == 0) QTest::qWait(20);

    // A selection of its own per row, so that no row is answered from another's cache.
    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-') + ".jpg";
    QElapsedTimer clock;
    clock.start();
    const QList<QAction*> actions = actionsFor({name});
    // The budget is 100 ms; the rest is slack for starting a process and for a busy machine.
    QVERIFY2(clock.elapsed() < 250, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(Texts(actions), texts);
    if (started) QCOMPARE(nextStart(), QStringList({"--serve"}));
    if (texts == QStringList{"Quillon..."}) {
      actions[0]->trigger();
      QCOMPARE(nextStart(), QStringList({"--uris", "--", "file://" + dir_.filePath(name)}));
    }
    // No further start may follow: the retry loop starts the host at most once, and a service that
    // answers needs no start at all.
    QCOMPARE(nextStart(200), QStringList({"none"}));
  }

  void remoteSelection() {
    StandInService service(socketPath(), kMenu, 0);
    // The local file comes first, so the refusal has to come from looking at the whole selection.
    const KFileItemList items{KFileItem(QUrl::fromLocalFile(dir_.filePath("local.jpg"))),
                              KFileItem(QUrl("sftp://example.invalid/remote.jpg"))};
    QVERIFY(plugin_->actions(KFileItemListProperties(items), nullptr).isEmpty());
    // Leaves time for a request sent by mistake to be recorded before the check.
    QTest::qWait(50);
    QVERIFY(service.Requests().isEmpty());
  }

 private:
  QString log() const { return dir_.filePath("host.log"); }
  QString socketPath() const { return dir_.filePath("run/brindlework/shellmenu.socket"); }

  // Creates the files for real, then asks for their menu. The returned actions belong to the
  // plugin and are valid only until the next call.
  QList<QAction*> actionsFor(const QStringList& names) {
    KFileItemList items;
    for (const QString& name : names) {
      QFile file(dir_.filePath(name));
      if (!file.open(QIODevice::WriteOnly)) qFatal("cannot make %s", qPrintable(name));
      items.append(KFileItem(QUrl::fromLocalFile(file.fileName())));
    }
    return plugin_->actions(KFileItemListProperties(items), nullptr);
  }

  // The arguments of the host's next start that the log shows, taken off the log; "none" when
  // no start comes in time.
  QStringList nextStart(int waitMs = 2000) {
    QFile file(log());
    QElapsedTimer clock;
    clock.start();
    // The host runs detached, so its log entry turns up some time after the trigger and has to be
    // polled for.
    while (clock.elapsed() < waitMs) {
      if (file.open(QIODevice::ReadOnly)) {
        const QByteArray text = file.readAll();
        file.close();
        const int end = text.indexOf("\n\n");
        // Without the closing empty line the entry may still be half written, so it is left for
        // the next round.
        if (end >= 0) {
          QStringList arguments = QString::fromUtf8(text.left(end)).split('\n');
          QFile::remove(log());
          if (!file.open(QIODevice::WriteOnly)) qFatal("cannot rewrite the host log");
          // Puts back the later starts. With "--serve", an empty line and "--undo" in the log, end
          // is 7 and the text from index 9 on stays for the next call.
          file.write(text.mid(end + 2));
          file.close();
          return arguments;
        }
      }
      QTest::qWait(10);
    }
    return {"none"};
  }

  QTemporaryDir dir_;
  KAbstractFileItemActionPlugin* plugin_ = nullptr;
};

QTEST_MAIN(ShellMenuFileItemActionTest)

#include "ShellMenuFileItemActionTest.moc"
