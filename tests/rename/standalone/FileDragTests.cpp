// The file-drop component on a box of its own: what a drop lists, and how it sits in its owner's
// window between the window system and the window's earlier method.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "platform/dragdrop/DragDrop.h"
#include "rename/standalone/filedrag.h"
#include "tests/platform/dragdrop/DropDelivery.h"
#include "tests/support/GuiSupport.h"
#include "tests/support/QtTestEnv.h"

namespace {

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing_support::AppEnvironment<QApplication>);

using ::testing::ElementsAre;

std::vector<std::string> Items(const vcl::TStringList& list) { return list.Items(); }

// Gives each test a box inside a window that is not shown unless the test does so. window_ owns
// box_ and deletes it; a TFileDrag local to a test is destroyed before either of them.
class FileDragTest : public ::testing::Test {
 protected:
  FileDragTest() {
    box_ = new QLabel("box", &window_);
    box_->setGeometry(0, 0, 200, 20);
    window_.resize(200, 40);
  }

  // Sends WM_DROPFILES to the box's window, as a drop makes it.
  void SendDrop(std::vector<std::string> paths) {
    // SendMessageA returns only after the message was handled, so the lists can be checked right
    // away. The drop handle passes to the receiver, which has to finish it.
    SendMessageA(WindowHandle(box_), WM_DROPFILES,
                 reinterpret_cast<WPARAM>(dragdrop::MakeDrop(std::move(paths))), 0);
  }

  QWidget window_;
  QLabel* box_;
};

TEST_F(FileDragTest, ListsPathsNamesAndExtensionsOfTheLatestDrop) {
  TFileDrag drag(box_);
  int raised = 0;
  drag.OnDrop = [&](QObject* sender) {
    EXPECT_EQ(sender, &drag);
    ++raised;
  };
  // The path is 506 characters long (1 + 300 + 1 + 200 + 4), so a fixed buffer of classic path
  // length would cut it.
  const std::string long_path = "/" + std::string(300, 'd') + "/" + std::string(200, 'n') + ".txt";
  SendDrop({"/x/archive.tar.gz", "/x.y/readme", "/x/.profile", "/x/folder", long_path,
            "/x/caf\xe9.d\xe9j\xe0"});
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(drag.FileCount(), 6);
  EXPECT_EQ(Items(drag.NameWithPath()).at(4), long_path);
  EXPECT_THAT(Items(drag.NameOnly()),
              ElementsAre("archive.tar.gz", "readme", ".profile", "folder",
                          std::string(200, 'n') + ".txt", "caf\xe9.d\xe9j\xe0"));
  // The extension begins after the first dot of the name, unlike the last-dot cut in
  // ExtractBaseName: "archive.tar.gz" gives "tar.gz" and ".profile" gives "profile". Dots in
  // folders do not count, and bytes above 127 pass through unchanged.
  EXPECT_THAT(Items(drag.Extension()), ElementsAre("tar.gz", "", "profile", "", "txt", "d\xe9j\xe0"));
  // The component releases the drop once the lists are filled.
  EXPECT_EQ(dragdrop::OpenDropCount(), 0u);

  // A new drop replaces the lists instead of adding to them, so the count falls from 6 to 1.
  SendDrop({"/second.png"});
  EXPECT_EQ(raised, 2);
  EXPECT_EQ(drag.FileCount(), 1);
  EXPECT_THAT(Items(drag.NameWithPath()), ElementsAre("/second.png"));
  EXPECT_THAT(Items(drag.Extension()), ElementsAre("png"));
}

TEST_F(FileDragTest, EnableDropDecidesWhetherTheWindowSystemOffersDrops) {
  ASSERT_TRUE(testing_support::ShowActive(&window_));
  TFileDrag drag(box_);
  std::vector<std::string> got;
  drag.OnDrop = [&](QObject*) { got = drag.NameWithPath().Items(); };
  EXPECT_TRUE(drag.EnableDrop());

  drag.SetEnableDrop(false);
  EXPECT_FALSE(testing_support::DropOn(box_, {"/tmp/refused"}).accepted);
  drag.SetEnableDrop(true);
  EXPECT_TRUE(testing_support::DropOn(box_, {"/tmp/taken"}).accepted);
  // Acceptance is reported before the drop event is sure to have arrived, so the test waits for
  // the handler to fill the list.
  EXPECT_TRUE(testing_support::WaitUntil([&] { return !got.empty(); }));
  EXPECT_THAT(got, ElementsAre("/tmp/taken"));
}

TEST_F(FileDragTest, AnOwnerThatIsNoWidgetNeverGetsDrops) {
  QObject owner;
  TFileDrag drag(&owner);
  // Without a widget there is no window to take files, so the property starts out false. Setting
  // it is still remembered, but has no further effect on the lists.
  EXPECT_FALSE(drag.EnableDrop());
  drag.SetEnableDrop(true);
  EXPECT_TRUE(drag.EnableDrop());
  EXPECT_EQ(drag.FileCount(), 0);
}

TEST_F(FileDragTest, OtherMessagesReachTheEarlierMethodUntilTheComponentGoes) {
  const HWND window = WindowHandle(box_);
  std::vector<UINT> earlier;
  // This method has to be in place before the component is created, since the component passes on
  // to whatever it found at that time. The result 42 proves that the answer also travels back.
  SetWindowMethod(window, [&](TMessage& m) {
    earlier.push_back(m.Msg);
    m.Result = 42;
  });
  {
    TFileDrag drag(box_);
    EXPECT_EQ(SendMessageA(window, WM_USER + 1, 0, 0), 42);
    SendDrop({"/a"});
    EXPECT_EQ(drag.FileCount(), 1);
  }
  // Gone: its method is taken out and the box no longer accepts files.
  EXPECT_FALSE(box_->acceptDrops());
  EXPECT_EQ(SendMessageA(window, WM_USER + 2, 0, 0), 42);
  HDROP drop = dragdrop::MakeDrop({"/b"});
  SendMessageA(window, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
  // With the component gone nobody finishes the drop, so the test does it. The list below holds a
  // single WM_DROPFILES: the component kept the first one to itself, and only this later one came
  // through.
  DragFinish(drop);
  EXPECT_THAT(earlier, ElementsAre(WM_USER + 1, WM_USER + 2, WM_DROPFILES));
}

TEST_F(FileDragTest, GoesWithItsOwner) {
  auto* owner = new QLabel("owned", &window_);
  // Allocated on the heap and never deleted here: the owner is its QObject parent and destroys it.
  // A component on the stack would be deleted twice if its owner went first.
  auto* drag = new TFileDrag(owner);
  bool gone = false;
  QObject::connect(drag, &QObject::destroyed, [&] { gone = true; });
  delete owner;
  EXPECT_TRUE(gone);
}

}  // namespace
