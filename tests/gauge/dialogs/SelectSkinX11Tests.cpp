// The skin selector on a real X server with a window manager (openbox): focus, clicks and keys
// come from the X server as a user's do (xdotool), and what the selector commits is read back from
// the gauge and the stored settings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <filesystem>

#include "gauge/dialogs/Unit4.h"
#include "gauge/window/GaugeRules.h"
#include "gauge/window/SkinFolder.h"
#include "tests/gauge/dialogs/DialogFixture.h"
#include "tests/support/BmpFiles.h"
#include "tests/support/QtTestEnv.h"
#include "tests/support/X11Support.h"

namespace {

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing_support::AppEnvironment<QApplication>);

namespace fs = std::filesystem;
using testing_support::FrameRect;
using testing_support::Output;
using testing_support::WaitUntil;
using testing_support::WindowRect;

// Two skins that differ in every picture and in their width.
struct SkinLook {
  const char* name;
  int width;
  std::uint32_t colour;
};
constexpr SkinLook kBlue{"Blue", 150, 0x2040C0};
constexpr SkinLook kGreen{"Green", 170, 0x20C040};

class SelectSkinX11Test : public dialog_tests::GaugeDialogTest {
 protected:
  SelectSkinX11Test() {
    fs::remove_all(ProgramSkinsFolder());
    for (const SkinLook& skin : {kBlue, kGreen}) {
      const std::string folder = ProgramSkinsFolder() + skin.name;
      fs::create_directories(folder);
      testing_support::WriteFile(folder + "/index.ini",
                                 "[Horizontal]\nwidth=" + std::to_string(skin.width) + "\n");
      for (const SkinFile& file : kSkinFilesSelectorOrder)
        testing_support::WriteFile(folder + "/" + file.name,
                                   testing_support::BmpFile(2, {skin.colour, skin.colour}));
    }
  }
  ~SelectSkinX11Test() override { fs::remove_all(ProgramSkinsFolder()); }

  void SetUp() override {
    ASSERT_TRUE(manager_.Running()) << "openbox did not start";
    Start();
  }

  // Shows the selector and gives it the focus as a user does: a click on its title bar.
  void OpenAndFocus() {
    selectskin->Show();
    const unsigned long window = selectskin->winId();
    ASSERT_TRUE(WaitUntil([&] {
      const bool viewable = Output("xwininfo", {"-id", QString::number(window)})
                                .find("IsViewable") != std::string::npos;
      // Mapped and framed, with a title bar above the client area.
      return viewable && WindowRect(window).y > FrameRect(window).y;
    }));
    const auto frame = FrameRect(window), client = WindowRect(window);
    Output("xdotool", {"mousemove", QString::number(frame.x + frame.width / 2),
                       QString::number((frame.y + client.y) / 2), "click", "1"});
    // The X server's focus, as the keys go: Qt's own flag can miss a focus that came back to a
    // window shown again at once.
    ASSERT_TRUE(WaitUntil([&] {
      return Output("xdotool", {"getwindowfocus"}) == std::to_string(window) + "\n";
    }));
  }

  void Key(const char* key) {
    Output("xdotool", {"key", key});
    WaitUntil([] { return false; }, 300);  // let the key through before looking
  }

  // Close, pressed as a user does.
  void PressClose() {
    const QPoint centre = selectskin->Button1->mapToGlobal(selectskin->Button1->rect().center());
    Output("xdotool",
           {"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
    ASSERT_TRUE(WaitUntil([] { return !selectskin->isVisible(); }));
  }

  // The colour of each skin picture, as the gauge holds them; 0 for an empty one.
  std::vector<std::uint32_t> PictureColours() {
    std::vector<std::uint32_t> colours;
    for (vcl::TImage* picture : {Gauge().fond, Gauge().fondvert, Gauge().Bar, Gauge().borddroit,
                                 Gauge().barvert, Gauge().bordgauche, Gauge().bordhaut,
                                 Gauge().bordbas}) {
      const vcl::TGraphic* graphic = picture->Picture()->Graphic();
      colours.push_back(graphic && !graphic->Empty()
                            ? picture->Picture()->Bitmap()->Image().pixel(0, 0) & 0xFFFFFF
                            : 0);
    }
    return colours;
  }

  testing_support::WindowManager manager_;
};

// Opening the selector and giving it the focus marks a name but picks none: closing then leaves
// the standard skin chosen, shown and stored.
TEST_F(SelectSkinX11Test, FocusAloneCommitsNothing) {
  OpenAndFocus();
  EXPECT_TRUE(selectskin->ListBox1->selectedItems().isEmpty());
  PressClose();
  EXPECT_TRUE(Gauge().blue1->Checked());
  EXPECT_EQ(Gauge().SkinChoice, gauge::kStandardSkin);
  EXPECT_EQ(Gauge().width(), 126);
  EXPECT_EQ(Setting("BackPath"), "");
  EXPECT_EQ(Setting("Back"), "");
  EXPECT_TRUE(boxes_.empty());
}

// The arrow keys pick as clicks do: each name reached is applied whole, and Close stores the one
// shown, with every picture from its folder.
TEST_F(SelectSkinX11Test, ArrowKeysApplyEachSkinWholeAndCloseStoresTheOneShown) {
  OpenAndFocus();
  Key("Down");
  ASSERT_EQ(selectskin->ListBox1->selectedItems().size(), 1);
  EXPECT_EQ(Gauge().width(), selectskin->ListBox1->currentRow() == 0 ? kBlue.width : kGreen.width);
  Key("Down");
  Key("Up");
  EXPECT_EQ(selectskin->ListBox1->selectedItems().front()->text(), "Blue");
  EXPECT_EQ(Gauge().width(), kBlue.width);
  PressClose();
  EXPECT_TRUE(Gauge().skin1->Checked());
  EXPECT_EQ(Setting("BackPath"), "Blue");
  EXPECT_EQ(Gauge().width(), kBlue.width);
  EXPECT_EQ(PictureColours(), std::vector<std::uint32_t>(8, kBlue.colour));

  // Opened again, the skin in use is marked; focus and Close change nothing.
  OpenAndFocus();
  ASSERT_TRUE(selectskin->ListBox1->currentItem());
  EXPECT_EQ(selectskin->ListBox1->currentItem()->text(), "Blue");
  PressClose();
  EXPECT_EQ(Setting("BackPath"), "Blue");
  EXPECT_EQ(PictureColours(), std::vector<std::uint32_t>(8, kBlue.colour));
}

}  // namespace
