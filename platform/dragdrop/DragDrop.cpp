#include "platform/dragdrop/DragDrop.h"

#include <QByteArray>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QSysInfo>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/messages/Messages.h"

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// The local path of one file: URL, or "" when it names no local file.
std::string LocalPath(std::string_view url) {
  if (!StartsWithNoCase(url, "file:")) return {};
  url.remove_prefix(5);
  if (url.substr(0, 2) == "//") {
    url.remove_prefix(2);
    const std::size_t slash = url.find('/');
    if (slash == std::string_view::npos) return {};
    const QString host = QString::fromUtf8(url.data(), static_cast<qsizetype>(slash));
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0 &&
        host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) != 0)
      return {};
    url.remove_prefix(slash);
  }
  if (url.empty() || url.front() != '/') return {};
  url = url.substr(0, url.find_first_of("?#"));
  // Percent-decoding on bytes keeps names that are not UTF-8 as the file system has them.
  const QByteArray bytes = QByteArray::fromPercentEncoding(
      QByteArray::fromRawData(url.data(), static_cast<qsizetype>(url.size())));
  std::string path(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  if (path.find('\0') != std::string::npos) return {};
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The action a drop of files is accepted with. Never a move: the file manager would then remove
// what it thinks was moved.
std::optional<Qt::DropAction> FileAction(Qt::DropActions possible) {
  if (possible & Qt::CopyAction) return Qt::CopyAction;
  if (possible & Qt::LinkAction) return Qt::LinkAction;
  return std::nullopt;
}

std::vector<std::string> PathsOf(const QMimeData* mime) {
  if (!mime || !mime->hasFormat(QStringLiteral("text/uri-list"))) return {};
  const QByteArray list = mime->data(QStringLiteral("text/uri-list"));
  return dragdrop::LocalPathsOfUriList(std::string(list.constData(), static_cast<std::size_t>(list.size())));
}

// Watches one widget's drag events and turns a drop of files into WM_DROPFILES for its window.
class DropSite : public QObject {
 public:
  explicit DropSite(QWidget* widget) : QObject(widget), widget_(widget) {
    setObjectName(QStringLiteral("DropSite"));
    widget->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != widget_) return false;
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // The list is read once per drag: a drag of thousands of files moves over us often.
        if (event->type() == QEvent::DragEnter || drag->mimeData() != checked_) {
          checked_ = drag->mimeData();
          offers_files_ = !PathsOf(drag->mimeData()).empty();
        }
        const auto action = FileAction(drag->possibleActions());
        if (widget_->acceptDrops() && offers_files_ && action) {
          drag->setDropAction(*action);
          drag->accept();
        } else {
          drag->ignore();
        }
        return true;
      }
      case QEvent::DragLeave:
        checked_ = nullptr;
        return true;
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        checked_ = nullptr;
        const auto action = FileAction(drop->possibleActions());
        auto paths = PathsOf(drop->mimeData());
        if (!widget_->acceptDrops() || !action || paths.empty()) {
          drop->ignore();
          return true;
        }
        drop->setDropAction(*action);
        drop->accept();
        const QPoint at = drop->position().toPoint();
        HDROP handle = dragdrop::MakeDrop(std::move(paths), at.x(), at.y());
        // Posted, as the window system does: the file manager's drag ends now, not when a
        // dialog that the drop opens has closed.
        if (!PostMessageA(WindowHandle(widget_), WM_DROPFILES, reinterpret_cast<WPARAM>(handle), 0))
          DragFinish(handle);
        return true;
      }
      default:
        return false;
    }
  }

 private:
  QWidget* widget_;
  const QMimeData* checked_ = nullptr;
  bool offers_files_ = false;
};

}  // namespace

void DragAcceptFiles(HWND window, BOOL accept) {
  auto* widget = qobject_cast<QWidget*>(WindowObject(window));
  if (!widget) return;
  if (!widget->findChild<DropSite*>(QStringLiteral("DropSite"), Qt::FindDirectChildrenOnly))
    new DropSite(widget);
  widget->setAcceptDrops(accept != FALSE);
}

namespace dragdrop {

std::vector<std::string> LocalPathsOfUriList(const std::string& uri_list) {
  std::vector<std::string> paths;
  std::size_t begin = 0;
  while (begin < uri_list.size()) {
    std::size_t end = uri_list.find('\n', begin);
    if (end == std::string::npos) end = uri_list.size();
    std::string_view line(uri_list.data() + begin, end - begin);
    begin = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    std::string path = LocalPath(line);
    if (!path.empty()) paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace dragdrop
