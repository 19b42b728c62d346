// A program that drags files as a file manager does: a window at 100,100 that, when pressed,
// starts a drag of the files named on its command line as a text/uri-list, offering copy, move
// and link. It prints the action the drop ended with and runs until it is ended.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>
#include <cstdio>
#include <string>

#include "tests/platform/dragdrop/DropDelivery.h"

namespace {

class Source : public QWidget {
 public:
  explicit Source(std::vector<std::string> paths) : paths_(std::move(paths)) {}

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    drag->setMimeData(testing_support::UriListData(testing_support::UriList(paths_)));
    const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
    std::printf("%d\n", static_cast<int>(done));
    std::fflush(stdout);
    // The target reads the files after the drop; like a file manager, the program stays.
  }

 private:
  std::vector<std::string> paths_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Source source(std::vector<std::string>(argv + 1, argv + argc));
  source.setWindowTitle("Drag source");
  source.setGeometry(100, 100, 200, 100);
  source.show();
  return app.exec();
}
