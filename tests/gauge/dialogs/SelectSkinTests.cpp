// The skin selector offscreen, on real folders in the skins folder next to this test program.
#include "gauge/dialogs/Unit4.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "gauge/window/GaugeRules.h"
#include "gauge/window/SkinFolder.h"
#include "platform/system/HandleException.h"
#include "platform/xdg/Xdg.h"
#include "tests/support/BmpFiles.h"
#include "tests/gauge/dialogs/DialogFixture.h"

namespace {

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing_support::AppEnvironment<QApplication>);

namespace fs = std::filesystem;
using gauge_tests::Store;

class SelectSkinTest : public dialog_tests::GaugeDialogTest {
 protected:
  SelectSkinTest() { fs::remove_all(ProgramSkinsFolder()); }
  ~SelectSkinTest() override { fs::remove_all(ProgramSkinsFolder()); }
  static void MakeSkin(const std::string& name) {
    fs::create_directories(ProgramSkinsFolder() + name);
  }
  std::vector<std::string> Listed() {
    std::vector<std::string> names;
    for (int row = 0; row < selectskin->ListBox1->count(); ++row)
      names.push_back(selectskin->ListBox1->item(row)->text().toStdString());
    return names;
  }
  // A pick: a new selection applies itself; a click on the selected name applies it again.
  void Click(int row) {
    if (selectskin->ListBox1->currentRow() == row && selectskin->ListBox1->currentItem()->isSelected())
      vcl::RunHandler([] { selectskin->ListBox1Click(nullptr); });
    else
      selectskin->ListBox1->setCurrentRow(row);
  }
};

TEST_F(SelectSkinTest, ListsPlainSkinFoldersWithoutRegardToCaseAndPreselectsTheSkinInUse) {
  for (const char* name : {"Blue", "aqua", "Green", "my.skin", ".hidden", "Locked"}) MakeSkin(name);
  chmod(SkinFolderPath("Locked").c_str(), 0555);
  MakeSkin(std::string(200, 'z'));
  Start();
  Gauge().SkinChoice = gauge::kCustomSkin;
  Gauge().SkinName = "BLUE";
  selectskin->Show();
  EXPECT_EQ(Listed(), (std::vector<std::string>{"aqua", "Blue", "Green", std::string(200, 'z')}));
  ASSERT_TRUE(selectskin->ListBox1->currentItem());
  EXPECT_EQ(selectskin->ListBox1->currentItem()->text(), "Blue");
  chmod(SkinFolderPath("Locked").c_str(), 0755);
}

TEST_F(SelectSkinTest, ClosingWithoutAClickAfterTheStandardSkinChangesNothing) {
  MakeSkin("Blue");
  Start();
  Gauge().SkinName = "Blue";  // left over from an earlier custom skin
  Gauge().blue1click(Gauge().blue1);
  selectskin->Show();
  EXPECT_FALSE(selectskin->ListBox1->currentItem());
  selectskin->Button1->click();
  EXPECT_TRUE(Gauge().blue1->Checked());
  EXPECT_EQ(Gauge().SkinChoice, gauge::kStandardSkin);
}

TEST_F(SelectSkinTest, AClickAppliesAndHidingCommitsEvenAVanishedFolder) {
  MakeSkin("Blue");
  MakeSkin("Gone");
  Start();
  selectskin->Show();
  fs::remove_all(SkinFolderPath("Gone"));
  Click(1);
  EXPECT_EQ(Gauge().width(), 126);
  selectskin->close();
  EXPECT_TRUE(Gauge().skin1->Checked());
  EXPECT_EQ(Gauge().SkinChoice, gauge::kCustomSkin);
  EXPECT_EQ(Setting("BackPath"), "Gone");
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(SelectSkinTest, ABitmapThatIsNotOneStopsTheApplyWithTheErrorBox) {
  MakeSkin("Bad");
  testing_support::WriteFile(SkinFolderPath("Bad") + "/bar2H.bmp", "not a bitmap");
  Start();
  selectskin->Show();
  Click(0);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], "Image bitmap incorrecte");
}

// A folder whose name is not UTF-8 (a skin made under a single-byte code page) is listed, loads,
// is stored with its own bytes and loads again at the next start.
TEST_F(SelectSkinTest, AFolderNameThatIsNotUtf8LoadsAndIsStoredAsItsBytes) {
  const std::string name = "Caf\xe9";
  MakeSkin(name);
  testing_support::WriteFile(SkinFolderPath(name) + "/index.ini", "[Horizontal]\nwidth=150\n");
  testing_support::WriteFile(SkinFolderPath(name) + "/backH.bmp",
                             testing_support::BmpFile(1, {0x3366CC}));
  Start();
  selectskin->Show();
  ASSERT_EQ(selectskin->ListBox1->count(), 1);
  EXPECT_EQ(selectskin->ListBox1->item(0)->text(), QString("Caf") + QChar(0xFFFD));
  Click(0);
  EXPECT_EQ(Gauge().width(), 150);
  selectskin->Button1->click();
  EXPECT_EQ(Setting("BackPath"), name);
  EXPECT_EQ(Gauge().SkinName, name);

  DestroyRamtideForms();
  Start();
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
  EXPECT_EQ(Gauge().SkinChoice, gauge::kCustomSkin);
  EXPECT_EQ(Gauge().width(), 150);
  EXPECT_EQ(Gauge().fond->Picture()->Width(), 1);
  selectskin->Show();
  ASSERT_TRUE(selectskin->ListBox1->currentItem());
  EXPECT_EQ(selectskin->SkinOf(selectskin->ListBox1->currentRow()), name);
}

// Installed, with no skins folder beside the program: the user's skins and the shared ones in one
// list, the user's winning a shared name, in the selector and at the next start alike.
TEST_F(SelectSkinTest, WithoutAFolderBesideTheProgramTheXdgDataFoldersHoldTheSkins) {
  testing_support::TempDir shared;
  const testing_support::ScopedEnvironment data_dirs(
      {{"XDG_DATA_DIRS", shared.path().c_str()}, {"XDG_DATA_HOME", nullptr}});
  const auto make = [](const std::string& folder, int width) {
    fs::create_directories(folder);
    testing_support::WriteFile(folder + "/index.ini",
                               "[Horizontal]\nwidth=" + std::to_string(width) + "\n");
  };
  make(xdg::DataHome() + "/brindlework/skins/Wide", 150);  // the default, below HOME
  make(shared / "brindlework/skins/Wide", 140);
  make(shared / "brindlework/skins/Shared", 130);
  Start();
  selectskin->Show();
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Shared", "Wide"}));
  Click(1);
  EXPECT_EQ(Gauge().width(), 150);
  Click(0);
  EXPECT_EQ(Gauge().width(), 130);
  selectskin->close();
  EXPECT_EQ(Setting("BackPath"), "Shared");

  DestroyRamtideForms();
  Store(gauge::kSettingsKey, "BackPath", "Wide");
  Start();
  EXPECT_EQ(Gauge().width(), 150);
}

// A skin that widens the gauge moves it flush right when its right edge comes within 3 pixels of
// the screen's, measured with the new width.
TEST_F(SelectSkinTest, AWiderSkinNearTheRightEdgeMovesTheGaugeFlushRight) {
  const int screen_width = vcl::ScreenWidth();
  const std::string place = gauge::PositionSubkey(screen_width, vcl::ScreenHeight());
  struct Case {
    int gap;  // pixels between the widened gauge's right edge and the screen's
    bool flush;
  };
  for (const Case c : {Case{2, true}, Case{3, true}, Case{4, false}}) {
    SCOPED_TRACE(c.gap);
    DestroyRamtideForms();
    fs::remove_all(ProgramSkinsFolder());
    MakeSkin("Wide");
    const int width = 126 + 10 - c.gap;
    testing_support::WriteFile(SkinFolderPath("Wide") + "/index.ini",
                               "[Horizontal]\nwidth=" + std::to_string(width) + "\n");
    const int left = screen_width - 126 - 10;  // 10 pixels clear with the standard width
    Store(place, "X", std::to_string(left));
    Store(place, "Y", "100");
    Start();
    ASSERT_EQ(Gauge().Left(), left);
    selectskin->Show();
    Click(0);
    EXPECT_EQ(Gauge().width(), width);
    EXPECT_EQ(Gauge().Left(), c.flush ? screen_width - width : left);
    EXPECT_EQ(Gauge().Top(), 100);
  }
}

}  // namespace
