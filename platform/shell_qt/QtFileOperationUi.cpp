/*
 * Puts a file operation's questions, progress and failures on the screen, whichever thread the
 * operation runs on. OnGuiThread carries the widget work to the GUI thread and waits for it, so
 * the lambdas can use the caller's locals by reference. Begin must come before Step, because it
 * starts the clock that Step reads; Step then creates the progress dialog when it is due, and End
 * or EndBatch removes it. Failures gather under a mutex until EndBatch shows them, while the
 * progress state has no lock and relies on one batch running at a time.
 */
#include "platform/shell_qt/QtFileOperationUi.h"

#include <sys/stat.h>

#include <QApplication>
#include <QDateTime>
#include <QLocale>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <algorithm>
#include <climits>

#include "platform/files/Paths.h"

namespace shell {
namespace {

// Runs f on the GUI thread (widgets live there), waiting for it when called from another thread.
template <typename F>
void OnGuiThread(F&& f) {
  QCoreApplication* app = QCoreApplication::instance();
  // A blocking queued call from the GUI thread to itself would deadlock, so there f runs directly,
  // as it does when no application object exists.
  if (!app || QThread::currentThread() == app->thread()) {
    f();
    return;
  }
  // The GUI thread must be running its event loop and must not be waiting for the calling thread,
  // or this never returns.
  QMetaObject::invokeMethod(app, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

// A path as text for a dialog: bytes that are not UTF-8 show as replacement characters and control
// bytes (a newline in a name) as \xHH, so that one name stays one line.
QString Display(const std::string& path) {
  QString text;
  for (const QChar c : QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()))) {
    // A newline (10) becomes the four characters \x0a: base 16, padded with 0 to two digits.
    if (c.unicode() < 0x20 || c.unicode() == 0x7f)
      text += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    else
      text += c;
  }
  return text;
}

QString NamePart(const std::string& path) { return Display(std::string(files::NamePart(path))); }

QString FolderPart(const std::string& path) {
  const auto slash = path.rfind('/');
  // "/a/b" gives "/a"; for "/a" the slash is at 0, so one character is kept and the result is "/",
  // not an empty text.
  return slash == std::string::npos ? QString() : Display(path.substr(0, slash ? slash : 1));
}

// "12.3 KB, modified 3/4/25 10:12"
QString SizeAndTime(const std::string& path) {
  struct stat st;
  // lstat describes a link itself, so a link whose target is missing still gets a size and a time.
  if (lstat(path.c_str(), &st) != 0) return QObject::tr("(no longer there)");
  const QLocale locale;
  const QString size =
      S_ISDIR(st.st_mode) ? QObject::tr("folder") : locale.formattedDataSize(st.st_size);
  const QDateTime modified = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec);
  return QObject::tr("%1, modified %2").arg(size, locale.toString(modified, QLocale::ShortFormat));
}

// Call it on the GUI thread only. It is null when none of the program's windows is active, and the
// dialog then has no parent.
QWidget* DialogParent() { return QApplication::activeWindow(); }

Answer ToAnswer(int button) {
  switch (button) {
    case QMessageBox::Yes:
      return Answer::Yes;
    case QMessageBox::YesToAll:
      return Answer::YesToAll;
    case QMessageBox::No:
      return Answer::No;
    // Whatever is not one of the three buttons above counts as Cancel, so an unexpected result
    // never approves anything.
    default:
      return Answer::Cancel;
  }
}

Answer Ask(const QString& title, const QString& text, const QString& details) {
  Answer answer = Answer::Cancel;
  OnGuiThread([&] {
    QMessageBox box(
        QMessageBox::Question, title, text,
        QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::Cancel,
        DialogParent());
    box.setInformativeText(details);
    // Enter picks No and Escape picks Cancel, so neither key replaces or creates anything by
    // accident.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::Cancel);
    answer = ToAnswer(box.exec());
  });
  return answer;
}

}  // namespace

QtFileOperationUi::QtFileOperationUi(int show_after_ms, int update_every_ms)
    : show_after_ms_(show_after_ms), update_every_ms_(update_every_ms) {}

QtFileOperationUi::~QtFileOperationUi() { CloseProgress(); }

Answer QtFileOperationUi::ConfirmReplace(const std::string& source, const std::string& existing) {
  struct stat st;
  const bool folder = lstat(existing.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  // Passing both names in one arg call fills the places in a single pass; with chained calls a
  // "%2" inside a folder's name would be taken for a place to fill.
  const QString text =
      (folder ? QObject::tr("The folder “%1” already contains a folder named “%2”.")
              : QObject::tr("The folder “%1” already contains a file named “%2”."))
          .arg(FolderPart(existing), NamePart(existing));
  const QString details =
      QObject::tr(
          "Would you like to replace the existing item\n    %1\nwith this one?\n    %2\n    %3"
          "\n\nThe replaced item goes to the trash.")
          .arg(SizeAndTime(existing), Display(source), SizeAndTime(source));
  return Ask(QObject::tr("Confirm File Replace"), text, details);
}

Answer QtFileOperationUi::ConfirmMakeDir(const std::string& folder) {
  return Ask(
      QObject::tr("Confirm Folder Create"),
      QObject::tr("The folder “%1” does not exist. Do you want to create it?").arg(Display(folder)),
      QString());
}

void QtFileOperationUi::ReportError(const std::string& source, const std::string& target,
                                    const std::string& message) {
  std::lock_guard lock(failures_mutex_);
  failures_.push_back({source, target, message});
}

// Failures are not cleared here, so those of several Begin and End rounds come out together in the
// next EndBatch.
void QtFileOperationUi::Begin(std::size_t total) {
  total_ = total;
  cancelled_ = false;
  last_update_ = 0;
  clock_.start();
}

bool QtFileOperationUi::Step(std::size_t done, const std::string& current) {
  if (cancelled_) return false;
  // One clock read a pair; everything else at most every update_every_ms.
  const qint64 now = clock_.elapsed();
  // With the default 100 ms and the last update at 1000, a step at 1060 returns here and one at
  // 1100 goes on. The last pair (done equal to total_) always goes on. A Cancel click is therefore
  // noticed at the next update, not at the next pair.
  if (now - last_update_ < update_every_ms_ && done < total_) return true;
  last_update_ = now;
  const bool gui_thread = QCoreApplication::instance() &&
                          QThread::currentThread() == QCoreApplication::instance()->thread();
  // Once the dialog exists it is kept up to date; a batch that ends before show_after_ms_ never
  // opens one.
  if (now >= show_after_ms_ || progress_) ShowProgress(done, current);
  // The batch runs on the GUI thread: let the program repaint, and the dialog take its Cancel.
  if (gui_thread)
    QCoreApplication::processEvents(progress_ ? QEventLoop::AllEvents
                                              : QEventLoop::ExcludeUserInputEvents);
  // Looked at after the events have run, so that a click handled just now already stops the batch.
  OnGuiThread([&] {
    if (progress_ && progress_->wasCanceled()) cancelled_ = true;
  });
  return !cancelled_;
}

void QtFileOperationUi::ShowProgress(std::size_t done, const std::string& current) {
  OnGuiThread([&] {
    // The dialog counts in int, so larger totals are capped at INT_MAX, as is the value below.
    const int maximum = static_cast<int>(std::min<std::size_t>(total_, INT_MAX));
    if (!progress_) {
      progress_ = new QProgressDialog(QObject::tr("Moving files..."), QObject::tr("Cancel"), 0,
                                      maximum, DialogParent());
      progress_->setWindowTitle(QObject::tr("Moving files..."));
      // Without these two the dialog would reset and hide itself on reaching the maximum; it has
      // to stay until CloseProgress.
      progress_->setAutoClose(false);
      progress_->setAutoReset(false);
      progress_->setMinimumDuration(0);
      progress_->setWindowModality(Qt::ApplicationModal);
      progress_->setMinimumWidth(420);
      progress_->show();
    }
    const QString name = NamePart(current);
    const QFontMetrics metrics(progress_->font());
    // The text is cut to 400 pixels, within the minimum width of 420, and in the middle, so that
    // the start of the name and its extension stay readable.
    progress_->setLabelText(QObject::tr("Moving files...") + "\n" +
                            metrics.elidedText(name, Qt::ElideMiddle, 400));
    // For a modal dialog setValue handles pending events itself, so other code of the program may
    // run inside this call.
    progress_->setValue(static_cast<int>(std::min<std::size_t>(done, INT_MAX)));
  });
}

void QtFileOperationUi::CloseProgress() {
  // End, EndBatch and the destructor all come here, so a second call must do nothing. The QPointer
  // is also null when the parent window has already deleted the dialog.
  if (!progress_) return;
  OnGuiThread([&] {
    delete progress_.data();
    progress_ = nullptr;
  });
}

void QtFileOperationUi::End() { CloseProgress(); }

void QtFileOperationUi::EndBatch() {
  CloseProgress();
  std::vector<Failure> failures;
  {
    std::lock_guard lock(failures_mutex_);
    // Taking the list out under the lock lets the box stay open without blocking a ReportError
    // from another thread, and leaves the list empty for the next batch.
    failures.swap(failures_);
  }
  if (failures.empty()) return;
  // A few failures are listed in the box itself; many go to its details.
  constexpr std::size_t kListed = 8;
  QStringList lines;
  for (const Failure& failure : failures) {
    QString line = Display(failure.source);
    if (!failure.target.empty()) line += " → " + Display(failure.target);
    lines << line + ": " + QString::fromUtf8(failure.message.c_str());
  }
  const QString summary =
      failures.size() == 1 ? QObject::tr("One item could not be processed:")
                           : QObject::tr("%1 items could not be processed:").arg(failures.size());
  QString text = summary + "\n\n" + QStringList(lines.mid(0, kListed)).join("\n");
  // With 10 failures the box lists 8 and says "... and 2 more", and the details hold all 10.
  if (failures.size() > kListed)
    text += "\n" + QObject::tr("... and %1 more (see the details).").arg(failures.size() - kListed);
  OnGuiThread([&] {
    QMessageBox box(QMessageBox::Warning, QObject::tr("File Operation Errors"), text,
                    QMessageBox::Ok, DialogParent());
    if (failures.size() > kListed) box.setDetailedText(lines.join("\n"));
    box.exec();
  });
}

bool InstallQtUi() {
  // Message boxes need a QApplication; with a plain QCoreApplication, or none, the cast gives null
  // and the current answerer stays.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return false;
  SetUi(std::make_shared<QtFileOperationUi>());
  return true;
}

}  // namespace shell
