// Delivers a drag from another program to a window the way Qt's window-system glue does when the
// X server reports one: enter and move on the window (Qt routes them to the widget under the
// point), and the drop only when the move was accepted, as the dragging program only drops then.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>
#include <QWindow>
#include <string>
#include <vector>

namespace testing_support {

constexpr Qt::DropActions kFileManagerActions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

// A text/uri-list of file: URLs, each path's bytes percent-encoded as file managers send them.
inline QByteArray UriList(const std::vector<std::string>& paths) {
  QByteArray list;
  for (const auto& path : paths) {
    list += "file://";
    list += QByteArray(path.data(), static_cast<qsizetype>(path.size())).toPercentEncoding("/");
    list += "\r\n";
  }
  return list;
}

inline QMimeData* UriListData(const QByteArray& list) {
  auto* mime = new QMimeData;
  mime->setData(QStringLiteral("text/uri-list"), list);
  return mime;
}

struct DropResult {
  bool accepted = false;  // the drop was taken
  Qt::DropAction action = Qt::IgnoreAction;
};

// point is in the window's coordinates.
inline DropResult DeliverDrop(QWindow* window, QPoint point, const QMimeData& mime,
                              Qt::DropActions actions = kFileManagerActions) {
  QDragEnterEvent enter(point, actions, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &enter);
  Qt::DropAction agreed = Qt::IgnoreAction;
  if (enter.isAccepted() && enter.dropAction() != Qt::IgnoreAction) agreed = enter.dropAction();
  QDragMoveEvent move(point, actions, &mime, Qt::LeftButton, Qt::NoModifier);
  if (agreed != Qt::IgnoreAction && (actions & agreed)) {
    move.setDropAction(agreed);
    move.accept();
  } else {
    move.ignore();
  }
  QCoreApplication::sendEvent(window, &move);
  if (!move.isAccepted()) {
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(window, &leave);
    return {};
  }
  QDropEvent drop(point, actions, &mime, Qt::LeftButton, Qt::NoModifier);
  drop.setDropAction(move.dropAction());
  QCoreApplication::sendEvent(window, &drop);
  return {drop.isAccepted(), drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction};
}

// Drops paths on the middle of widget, which must be shown.
inline DropResult DropOn(QWidget* widget, const std::vector<std::string>& paths,
                         Qt::DropActions actions = kFileManagerActions) {
  QWidget* top = widget->window();
  const std::unique_ptr<QMimeData> mime(UriListData(UriList(paths)));
  return DeliverDrop(top->windowHandle(), widget->mapTo(top, widget->rect().center()), *mime,
                     actions);
}

}  // namespace testing_support
