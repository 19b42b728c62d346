// Dropped files as a window gets them: drags routed by Qt to the widget under the point, the
// drop posted as WM_DROPFILES, the paths read back with DragQueryFileA.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/dragdrop/DragDrop.h"
#include "platform/messages/Messages.h"
#include "tests/platform/dragdrop/DropDelivery.h"
#include "tests/support/GuiSupport.h"
#include "tests/support/QtTestEnv.h"

namespace {

// Registering in a static initializer puts the environment in place before the tests run, so the
// application object exists when the first widget is made. GoogleTest takes ownership of the
// object.
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing_support::AppEnvironment<QApplication>);

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::DeliverDrop;
using testing_support::UriListData;

// Reads a drop the way a Windows program does: first the count, then for each path its length and
// its bytes.
std::vector<std::string> Paths(HDROP drop) {
  std::vector<std::string> paths;
  const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    // The reported length leaves out the closing zero, so the buffer gets one byte more. The
    // second call returns the length copied, and the resize cuts the zero off again. An empty path
    // thus uses a buffer of one byte and ends up empty.
    std::string path(DragQueryFileA(drop, i, nullptr, 0) + 1, '\0');
    path.resize(DragQueryFileA(drop, i, path.data(), static_cast<UINT>(path.size())));
    paths.push_back(path);
  }
  return paths;
}

TEST(UriListTest, KeepsLocalFilesAsTheirBytes) {
  struct Case {
    const char* list;
    std::vector<std::string> paths;
  };
  // The query and fragment are cut before the percent signs are decoded, so %23 survives as a # in
  // the name. Entries of another scheme or host, relative ones and names with a zero byte are
  // skipped without spoiling the rest of the list.
  const Case cases[] = {
      {"file:///home/u/a.txt\r\nfile:///home/u/b%20c.txt\r\n", {"/home/u/a.txt", "/home/u/b c.txt"}},
      // A name that is not UTF-8 stays the bytes it is on disk.
      {"file:///tmp/caf%E9.txt", {"/tmp/caf\xe9.txt"}},
      {"file:///tmp/%C3%A9t%C3%A9\n", {"/tmp/\xc3\xa9t\xc3\xa9"}},
      {"# a comment\r\nfile://localhost/tmp/x\r\n\r\n", {"/tmp/x"}},
      {"FILE:/tmp/short-form", {"/tmp/short-form"}},
      // Folders may come with a closing slash; their name is what matters.
      {"file:///tmp/folder/", {"/tmp/folder"}},
      {"file:///tmp/a%23b?query#fragment", {"/tmp/a#b"}},
      {"http://example.com/a.txt\r\nfile://otherhost/tmp/x\r\nfile:relative\r\n", {}},
      {"file:///tmp/nul%00byte", {}},
      {"", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dragdrop::LocalPathsOfUriList(c.list), c.paths) << c.list;
}

TEST(DragQueryFileTest, GivesCountLengthAndCutCopiesAndForgetsFinishedDrops) {
  const std::string long_path = "/" + std::string(600, 'x') + "/end.txt";
  HDROP drop = dragdrop::MakeDrop({"/a/\xc3\xa9t\xc3\xa9.txt", long_path});
  EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0), 2u);
  EXPECT_EQ(DragQueryFileA(drop, 1, nullptr, 0), long_path.size());
  // An index just past the last path gives 0 rather than an error.
  EXPECT_EQ(DragQueryFileA(drop, 2, nullptr, 0), 0u);
  EXPECT_THAT(Paths(drop), ElementsAre("/a/\xc3\xa9t\xc3\xa9.txt", long_path));

  // A buffer too small cuts before a character, never inside it.
  char buffer[6];
  // Six bytes hold five of text and the closing zero: "/a/" is three and the accented letter two,
  // so it fits exactly.
  EXPECT_EQ(DragQueryFileA(drop, 0, buffer, sizeof buffer), 5u);
  EXPECT_STREQ(buffer, "/a/\xc3\xa9");
  // Five bytes leave room for four of text, which would split the two-byte letter, so the copy
  // stops after three.
  EXPECT_EQ(DragQueryFileA(drop, 0, buffer, 5), 3u);
  EXPECT_STREQ(buffer, "/a/");
  POINT point{-1, -1};
  EXPECT_TRUE(DragQueryPoint(drop, &point));

  DragFinish(drop);
  // A finished handle may still be passed in; it answers as a drop without files.
  EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0), 0u);
  EXPECT_FALSE(DragQueryPoint(drop, &point));
}

TEST(DragQueryFileTest, DropsSharingOneListOutliveEachOtherAndTheirMaker) {
  auto paths = std::make_shared<text::PackedTexts>();
  paths->Add("/a/one");
  // An empty path keeps its place in the list, so the indexes of those after it do not shift.
  paths->Add("");
  paths->Add("/a/three");
  HDROP first = dragdrop::MakeDrop(paths);
  HDROP second = dragdrop::MakeDrop(paths);
  // With the maker's reference gone, the drops alone keep the list alive. Finishing the first must
  // not take it from the second.
  paths.reset();
  DragFinish(first);
  EXPECT_EQ(DragQueryFileA(first, 0xFFFFFFFF, nullptr, 0), 0u);
  EXPECT_THAT(Paths(second), ElementsAre("/a/one", "", "/a/three"));
  DragFinish(second);
}

// A window with a box that accepts files beside a label that does not.
class DropTargetTest : public ::testing::Test {
 protected:
  DropTargetTest() {
    auto* layout = new QVBoxLayout(&window_);
    box_ = new QLabel("box", &window_);
    label_ = new QLabel("label", &window_);
    layout->addWidget(box_);
    layout->addWidget(label_);
    window_.resize(200, 100);
    SetWindowMethod(WindowHandle(box_), [this](TMessage& m) {
      if (m.Msg != WM_DROPFILES) return;
      // The message carries the drop handle in WParam. The paths and the point have to be read
      // before DragFinish, after which the handle answers nothing.
      const auto drop = reinterpret_cast<HDROP>(m.WParam);
      drops_.push_back(Paths(drop));
      POINT point{};
      DragQueryPoint(drop, &point);
      points_.push_back(point);
      DragFinish(drop);
    });
    DragAcceptFiles(WindowHandle(box_), TRUE);
    // An ASSERT cannot be used in a constructor. The window must be shown here because Drop needs
    // its native window handle.
    EXPECT_TRUE(testing_support::ShowActive(&window_));
  }

  testing_support::DropResult Drop(QWidget* on, const QByteArray& list,
                                   Qt::DropActions actions = testing_support::kFileManagerActions) {
    const std::unique_ptr<QMimeData> mime(UriListData(list));
    // The point is 5, 5 inside the target widget, translated to the window's coordinates for
    // delivery. The box's handler gets it back in the box's own coordinates.
    const auto result =
        DeliverDrop(window_.windowHandle(), on->mapTo(&window_, QPoint(5, 5)), *mime, actions);
    // The drop is posted, as the window system posts it.
    QCoreApplication::sendPostedEvents();
    return result;
  }

  QWidget window_;
  QLabel* box_;
  QLabel* label_;
  std::vector<std::vector<std::string>> drops_;
  std::vector<POINT> points_;
};

TEST_F(DropTargetTest, ADropOnTheBoxReachesItsWindowAsACopy) {
  const auto result = Drop(box_, "file:///tmp/caf%E9.txt\r\nhttp://example.com/x\r\nfile:///tmp/b\r\n");
  EXPECT_TRUE(result.accepted);
  // Never a move: the file manager would remove the files it thinks were moved.
  EXPECT_EQ(result.action, Qt::CopyAction);
  // The web address is left out while the files around it arrive, and the byte E9 comes through
  // unconverted.
  EXPECT_THAT(drops_, ElementsAre(ElementsAre("/tmp/caf\xe9.txt", "/tmp/b")));
  EXPECT_EQ(points_.at(0).x, 5);
  // Zero open drops shows that the handler's DragFinish released the one that was posted.
  EXPECT_EQ(dragdrop::OpenDropCount(), 0u);
}

TEST_F(DropTargetTest, RefusesWhatIsNoFileDropOnTheBox) {
  EXPECT_FALSE(Drop(label_, "file:///tmp/a\r\n").accepted);
  EXPECT_FALSE(Drop(box_, "http://example.com/a\r\n").accepted);
  // A source that offers nothing but a move is refused, whereas one that offers just a link is
  // taken as a link and delivered.
  EXPECT_FALSE(Drop(box_, "file:///tmp/a\r\n", Qt::MoveAction).accepted);
  EXPECT_EQ(Drop(box_, "file:///tmp/a\r\n", Qt::LinkAction).action, Qt::LinkAction);
  DragAcceptFiles(WindowHandle(box_), FALSE);
  EXPECT_FALSE(Drop(box_, "file:///tmp/b\r\n").accepted);
  DragAcceptFiles(WindowHandle(box_), TRUE);
  EXPECT_TRUE(Drop(box_, "file:///tmp/c\r\n").accepted);
  // Exactly two deliveries: the refused drops posted nothing, and acceptance can be switched off
  // and on again.
  EXPECT_THAT(drops_, ElementsAre(ElementsAre("/tmp/a"), ElementsAre("/tmp/c")));
}

TEST_F(DropTargetTest, ADropOfThousandsOfFilesArrivesWhole) {
  std::vector<std::string> paths;
  for (int i = 0; i < 5000; ++i) paths.push_back("/tmp/many/file " + std::to_string(i) + ".txt");
  EXPECT_TRUE(Drop(box_, testing_support::UriList(paths)).accepted);
  ASSERT_EQ(drops_.size(), 1u);
  // The paths contain spaces, so they also make the trip through percent-encoding and back, in
  // their original order.
  EXPECT_EQ(drops_[0], paths);
}

TEST(DragAcceptFilesTest, LeavesWindowsThatAreNoWidgetsAlone) {
  QObject object;
  DragAcceptFiles(WindowHandle(&object), TRUE);
  DragAcceptFiles(nullptr, TRUE);
  // No child object means that nothing was attached to a plain object to watch for drops. The null
  // handle just has to be survived.
  EXPECT_TRUE(object.children().isEmpty());
}

}  // namespace
