// The gauge window offscreen: its start-up from the stored settings, its readouts from a scripted
// memory status, its skins, its menu, dragging, and what it stores at exit.
#include "gauge/window/unit1.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <filesystem>
#include <fstream>
#include <map>

#include "gauge/dialogs/Unit2.h"
#include "gauge/window/SkinFolder.h"
#include "gauge/window/StandardSkin.h"
#include "platform/graphics/Picture.h"
#include "platform/notify/ShellNotify.h"
#include "platform/registry/DatabasePath.h"
#include "platform/system/MemoryStatus.h"
#include "platform/vcl/Registry.h"
#include "platform/vcl_forms/Application.h"
#include "platform/vcl_forms/Dialogs.h"
#include "platform/xdg/Xdg.h"
#include "tests/gauge/GaugeProgram.h"
#include "tests/support/QtTestEnv.h"
#include "tests/support/TestSupport.h"

namespace {

using gauge_tests::Store;
using gauge_tests::Stored;

using testing_support::WriteFile;

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing_support::AppEnvironment<QApplication>);

constexpr std::uint64_t kOneTwentyEightMiB = 134217728;

class ScriptedMemory : public sys::MemorySource {
 public:
  void Read(MEMORYSTATUS* status) override {
    *status = MEMORYSTATUS{};
    status->dwLength = sizeof(MEMORYSTATUS);
    status->dwMemoryLoad = load;
    status->dwTotalPhys = total;
  }
  unsigned load = 37;
  std::uint64_t total = kOneTwentyEightMiB;
};

// The notification area as the gauge leaves it: whether its icon is there, with which tooltip and
// which picture.
class RecordingArea : public notify::NotificationArea {
 public:
  BOOL Notify(DWORD message, const NOTIFYICONDATAA& data) override {
    shown = message != NIM_DELETE;
    if (shown) {
      tip = data.szTip;
      picture = graphics::IconPicture(data.hIcon).pixmap(16, 16).toImage();
    }
    return TRUE;
  }
  bool Available() const override { return available; }

  bool available = true;
  bool shown = false;
  std::string tip;
  QImage picture;
};

QImage GaugeIcon(int index) {
  vcl::TIcon icon;
  TheStandardSkin().iconlist1.GetIcon(index, &icon);
  return graphics::IconPicture(icon.Handle()).pixmap(16, 16).toImage();
}

// A custom skin in the user's own skin folder, as an installed gauge finds it (no skins folder
// lies beside this test program), removed afterwards.
class ScopedSkin {
 public:
  explicit ScopedSkin(const std::string& from_shipped = "Ember")
      : name_("Test" + std::to_string(getpid()) + "x" + std::to_string(count_++)),
        folder_(xdg::DataHome() + "/brindlework/skins/" + name_) {
    std::filesystem::create_directories(folder_);
    if (!from_shipped.empty())
      for (const auto& entry : std::filesystem::directory_iterator(
               testing_support::ProgramPath("skins/" + from_shipped)))
        std::filesystem::copy_file(entry.path(), folder_ + "/" + entry.path().filename().string());
  }
  ~ScopedSkin() { std::filesystem::remove_all(folder_); }
  const std::string& name() const { return name_; }
  std::string operator/(const std::string& file) const { return folder_ + "/" + file; }

 private:
  static inline int count_ = 0;
  std::string name_;
  std::string folder_;
};

class MainFormTest : public gauge_tests::GaugeProgramTest<ScriptedMemory, RecordingArea> {
 protected:
  static std::string PositionKey() {
    return gauge::PositionSubkey(vcl::ScreenWidth(), vcl::ScreenHeight());
  }
};

// Every value of the settings key and the position subkey, as type and text.
std::map<std::string, std::string> StoredSettings() {
  std::map<std::string, std::string> all;
  for (const std::string& key : {std::string(gauge::kSettingsKey),
                                 gauge::PositionSubkey(vcl::ScreenWidth(), vcl::ScreenHeight())}) {
    vcl::TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly(key)) continue;
    std::vector<std::string> names;
    reg.GetValueNames(names);
    for (const std::string& name : names)
      all[name] = reg.GetDataType(name) == vcl::rdInteger
                      ? "dword:" + std::to_string(reg.ReadInteger(name))
                      : "sz:" + reg.ReadString(name);
  }
  return all;
}

TEST_F(MainFormTest, FirstStartShowsOnlyTheTrayIconAndItsDoubleClickShowsTheCentredBar) {
  memory_.load = 37;
  Start();
  EXPECT_FALSE(Gauge().isVisible());
  EXPECT_TRUE(area_.shown);
  EXPECT_EQ(area_.picture, GaugeIcon(6));
  EXPECT_EQ(area_.tip, "");  // no hint stored
  ConfigForm->EnsureControls();
  EXPECT_TRUE(ConfigForm->RadioButton3->isChecked());
  EXPECT_EQ(Gauge().windowTitle(), "Ramtide v1.98");
  EXPECT_TRUE(boxes_.empty());

  // The shell reports the double-click to the icon's window.
  SendMessageA(Gauge().trayicon1->Handle(), TCustomWinTaskbar::kCallbackMessage, 0,
               WM_LBUTTONDBLCLK);
  ASSERT_TRUE(Gauge().isVisible());
  EXPECT_EQ(Gauge().width(), 126);
  EXPECT_EQ(Gauge().height(), 8);
  EXPECT_EQ(Gauge().Left(), (vcl::ScreenWidth() - 126) / 2);
  EXPECT_EQ(Gauge().Top(), (vcl::ScreenHeight() - 8) / 2);
  EXPECT_EQ(Gauge().Bar->geometry(), QRect(13, 1, 37, 6));
  EXPECT_TRUE(Gauge().blue1->Checked());
  EXPECT_TRUE(Gauge().horizontal2->Checked());
}

// Without a place for its single-instance marker the gauge cannot know that it is the only copy:
// it says so and ends, touching nothing, rather than run beside another.
TEST_F(MainFormTest, WithoutAPlaceForItsMarkerTheGaugeSaysSoAndEnds) {
  Setting("Showbar", 1);
  const auto before = StoredSettings();
  testing_support::ScopedEnvironment blocked(
      {{"XDG_RUNTIME_DIR", "/dev/null/rt"}, {"XDG_STATE_HOME", "/dev/null/state"}});
  testing::internal::CaptureStderr();
  Start();
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].find("cannot mark that it runs, in /dev/null/rt/brindlework or "
                           "/dev/null/state/brindlework/instances"),
            std::string::npos)
      << boxes_[0];
  EXPECT_NE(said.find(boxes_[0]), std::string::npos) << said;
  EXPECT_TRUE(Gauge().NoMarker);
  EXPECT_TRUE(vcl::Application->Terminated());
  EXPECT_FALSE(Gauge().isVisible());
  EXPECT_FALSE(area_.shown);
  EXPECT_EQ(StoredSettings(), before);
}

TEST_F(MainFormTest, ReadoutsFollowEachChangedLoadAndTheRefreshShowsChangedViews) {
  Setting("Hint", 1);
  Setting("BarHint", 1);
  Setting("Show", 3);
  Start();
  EXPECT_EQ(Gauge().toolTip().toStdString(), "48496 Ko used - 37%");
  EXPECT_EQ(area_.tip, "48496 Ko used - 37%");
  EXPECT_EQ(area_.picture, GaugeIcon(6));

  // The first tick redraws (the remembered load starts at 5); a second one with the same load
  // changes nothing, even though the view changed in between.
  Gauge().timer1timer(nullptr);
  Gauge().FreeFlag = true;
  Gauge().timer1timer(nullptr);
  EXPECT_EQ(area_.tip, "48496 Ko used - 37%");
  Gauge().time();
  EXPECT_EQ(area_.tip, "82576 Ko free - 63%");
  EXPECT_EQ(Gauge().toolTip().toStdString(), "82576 Ko free - 63%");
  EXPECT_EQ(area_.picture, GaugeIcon(3));
  EXPECT_EQ(Gauge().Bar->width(), 63);
  EXPECT_EQ(Gauge().barvert->geometry(), QRect(1, 126 - 13 - 63, 6, 63));

  struct Tick {
    unsigned load;
    bool free_view, hint, bar_hint;
    int mode;
    std::string tray_tip, bar_tip;
    int icon, bar_width;
  };
  const std::vector<Tick> ticks = {
      {100, false, true, true, 1, "100% used", "100% used", 0, 100},
      {0, false, true, true, 1, "0% used", "0% used", 9, 0},
      {100, true, true, true, 1, "0% free", "0% free", 9, 0},
      {10, false, true, true, 2, "13107 Ko used", "13107 Ko used", 8, 10},
      // A mode without text leaves both texts as they were.
      {89, false, true, true, 7, "13107 Ko used", "13107 Ko used", 1, 89},
      {50, false, false, false, 1, "", "", 4, 50},
  };
  for (const Tick& t : ticks) {
    memory_.load = t.load;
    Gauge().FreeFlag = t.free_view;
    Gauge().HintFlag = t.hint;
    Gauge().BarHintFlag = t.bar_hint;
    Gauge().HintMode = t.mode;
    Gauge().timer1timer(nullptr);
    EXPECT_EQ(area_.tip, t.tray_tip) << "load " << t.load;
    EXPECT_EQ(Gauge().toolTip().toStdString(), t.bar_tip) << "load " << t.load;
    EXPECT_EQ(Gauge().ShowHint(), t.bar_hint);
    EXPECT_EQ(area_.picture, GaugeIcon(t.icon)) << "load " << t.load;
    EXPECT_EQ(Gauge().Bar->width(), t.bar_width) << "load " << t.load;
    EXPECT_EQ(Gauge().borddroit->x(), 13 + t.bar_width - 3);
  }
}

TEST_F(MainFormTest, StoredDisplayModeOrientationAndStayOnTopApplyAtStart) {
  struct Case {
    int showbar;
    bool bar, tray;
  };
  for (const Case& c : {Case{1, true, false}, Case{2, false, true}, Case{3, true, true}}) {
    testing_support::ScopedUserHome home;
    Setting("Showbar", c.showbar);
    Setting("Mode", 1);
    Setting("Top", 1);
    Setting("Tim", 5);
    Setting("Priority", 9);
    Start();
    for (unsigned load : {20u, 21u, 22u}) {
      memory_.load = load;
      Gauge().timer1timer(nullptr);
    }
    EXPECT_EQ(Gauge().isVisible(), c.bar) << c.showbar;
    EXPECT_EQ(area_.shown, c.tray) << c.showbar;
    EXPECT_TRUE(Gauge().vertical2->Checked());
    EXPECT_FALSE(Gauge().horizontal2->Checked());
    EXPECT_EQ(Gauge().width(), 8);
    EXPECT_EQ(Gauge().height(), 126);
    EXPECT_TRUE(Gauge().alwaysontop1->Checked());
    EXPECT_EQ(Gauge().Timer1->Interval(), 10);
    EXPECT_EQ(Gauge().Timer1->ThreadPriority(), vcl::tpTimeCritical);
    EXPECT_EQ(Stored(gauge::kSettingsKey, "Tim"), "5");  // the stored value stays as it was
    DestroyRamtideForms();
  }
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(MainFormTest, WithoutANotificationAreaTheBarShowsAndSaysWhyOnce) {
  area_.available = false;
  Setting("Showbar", 2);
  testing::internal::CaptureStderr();
  Start();
  Gauge().ApplyDisplay();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(Gauge().isVisible());
  EXPECT_NE(said.find("no notification area"), std::string::npos) << said;
  EXPECT_EQ(said.find("no notification area"), said.rfind("no notification area"));
  EXPECT_EQ(Stored(gauge::kSettingsKey, "Showbar"), "2");
}

// A display step stopped by a wrong value still leaves a way to the program: without a
// notification area, that is the bar.
TEST_F(MainFormTest, WithoutANotificationAreaAWrongDisplayValueStillShowsTheBar) {
  area_.available = false;
  for (const char* wrong : {"Top", "Show", "Showbar"}) {
    testing_support::ScopedUserHome home;
    Setting("Showbar", 2);
    Store(gauge::kSettingsKey, wrong, "1");
    testing::internal::CaptureStderr();
    Start();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Gauge().isVisible()) << wrong;
    DestroyRamtideForms();
  }
}

TEST_F(MainFormTest, BadStoredValuesShowTheFrenchErrorAndTheProgramRunsOn) {
  struct Case {
    std::function<void()> store;
    std::string box;
  };
  const std::vector<Case> cases = {
      {[] { Store(gauge::kSettingsKey, "Mode", "1"); }, "Type de données incorrect pour 'Mode'"},
      {[] { Store(gauge::kSettingsKey, "Tim", "500"); }, "Type de données incorrect pour 'Tim'"},
      {[] { Store(PositionKey(), "X", "abc"); }, "'abc' n'est pas une valeur entière correcte"},
  };
  for (const Case& c : cases) {
    testing_support::ScopedUserHome home;
    boxes_.clear();
    c.store();
    Start();
    EXPECT_EQ(boxes_, std::vector<std::string>{c.box});
    // Still reachable through its icon, and still following the memory.
    EXPECT_TRUE(area_.shown);
    memory_.load = 95;
    Gauge().timer1timer(nullptr);
    EXPECT_EQ(area_.picture, GaugeIcon(0));
    memory_.load = 37;
    DestroyRamtideForms();
  }
}

// Start-up stops at a value it cannot read (with the error box); what it never read is the user's,
// and Exit keeps it. A skin that is missing only for now (its folder gone) stays the choice.
TEST_F(MainFormTest, ExitAfterAnErrorAtStartKeepsWhatStartupNeverRead) {
  struct Case {
    std::function<void(const ScopedSkin&)> spoil;
    std::vector<std::string> boxes;
  };
  const auto text = [](const char* name, const char* value) {
    return [=](const ScopedSkin&) { Store(gauge::kSettingsKey, name, value); };
  };
  const auto wrong = [](const char* name) {
    return std::vector<std::string>{"Type de données incorrect pour '" + std::string(name) + "'"};
  };
  const std::vector<std::string> not_a_number = {"'abc' n'est pas une valeur entière correcte"};
  const std::vector<Case> cases = {
      {text("Mode", "1"), wrong("Mode")},
      {text("Back", "-5"), wrong("Back")},
      {[](const ScopedSkin&) { Store(gauge::kSettingsKey, "BackPath", 7); }, wrong("BackPath")},
      {text("BackPath", "NoSuchSkin"), {}},
      {[](const ScopedSkin& skin) { WriteFile(skin / "bar2H.bmp", "not a bitmap"); },
       {"Image bitmap incorrecte"}},
      {text("Tim", "500"), wrong("Tim")},
      {text("Priority", "3"), wrong("Priority")},
      {text("Hint", "1"), wrong("Hint")},
      {text("BarHint", "1"), wrong("BarHint")},
      {text("Free", "1"), wrong("Free")},
      // Read by both start-up steps, so told by both.
      {text("Show", "1"), {wrong("Show")[0], wrong("Show")[0]}},
      {[](const ScopedSkin&) { Store(PositionKey(), "X", "abc"); }, not_a_number},
      {[](const ScopedSkin&) { Store(PositionKey(), "Y", "abc"); }, not_a_number},
      {[](const ScopedSkin&) { Store(PositionKey(), "X", 100); }, wrong("X")},
      {text("Top", "1"), wrong("Top")},
      {text("Showbar", "3"), wrong("Showbar")},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    testing_support::ScopedUserHome home;
    ScopedSkin skin;
    boxes_.clear();
    Store(PositionKey(), "X", "100");
    Store(PositionKey(), "Y", "200");
    Setting("Mode", 1);
    Setting("Back", gauge::kCustomSkin);
    Store(gauge::kSettingsKey, "BackPath", skin.name());
    Setting("Free", 1);
    Setting("Top", 1);
    Setting("Tim", 700);
    Setting("Showbar", 3);
    cases[i].spoil(skin);
    const auto before = StoredSettings();
    Start();
    EXPECT_EQ(boxes_, cases[i].boxes) << "case " << i;
    Gauge().exit1click(nullptr);
    EXPECT_EQ(Gauge().Timer1, nullptr) << "case " << i;
    EXPECT_EQ(StoredSettings(), before) << "case " << i;
    DestroyRamtideForms();
  }

  // What the user changes after such a start is stored, and heals the wrong value.
  Store(gauge::kSettingsKey, "Mode", "1");
  Store(gauge::kSettingsKey, "Back", gauge::kCustomSkin);
  Store(gauge::kSettingsKey, "BackPath", "NoSuchSkin");
  Setting("Free", 1);
  Start();
  Gauge().vertical2click(nullptr);
  Gauge().left1click(nullptr);
  Gauge().blue1click(Gauge().blue1);
  const int top = Gauge().Top();
  Gauge().exit1click(nullptr);
  const auto after = StoredSettings();
  EXPECT_EQ(after.at("Mode"), "dword:1");
  EXPECT_EQ(after.at("Back"), "dword:0");
  EXPECT_EQ(after.at("Free"), "dword:1");  // never read, never changed
  EXPECT_EQ(after.at("X"), "sz:0");
  EXPECT_EQ(after.at("Y"), "sz:" + std::to_string(top));
}

TEST_F(MainFormTest, ACustomSkinLoadsItsPicturesAndDescription) {
  ScopedSkin skin;
  WriteFile(skin / "index.ini",
            "[Horizontal]\nwidth=0x80\nheight=abc\nX=20\nY=3\nBarHeight=8\nStretch=0\n"
            "[Vertical]\nallowed=0\n");
  Setting("Back", gauge::kCustomSkin);
  Store(gauge::kSettingsKey, "BackPath", skin.name());
  Setting("Mode", 1);  // vertical, which the skin forbids
  Start();
  EXPECT_TRUE(boxes_.empty());
  EXPECT_TRUE(Gauge().skin1->Checked());
  EXPECT_FALSE(Gauge().blue1->Checked());
  EXPECT_EQ(Gauge().SkinName, skin.name());
  EXPECT_TRUE(Gauge().horizontal2->Checked());
  EXPECT_EQ(Gauge().width(), 128);
  EXPECT_EQ(Gauge().height(), 14);
  EXPECT_EQ(Gauge().Bar->geometry(), QRect(20, 3, 37, 8));
  EXPECT_FALSE(Gauge().Bar->Stretch());
  EXPECT_FALSE(Gauge().fond->Stretch());
  EXPECT_FALSE(Gauge().fond->Picture()->Graphic()->Empty());
  // The double-click switch does nothing now.
  Gauge().fonddblclick(Gauge().fond);
  EXPECT_TRUE(Gauge().horizontal2->Checked());
}

TEST_F(MainFormTest, AMissingSkinOrSkinNameGivesTheStandardSkin) {
  Setting("Back", gauge::kCustomSkin);  // and no BackPath
  Start();
  EXPECT_TRUE(Gauge().blue1->Checked());
  EXPECT_EQ(Gauge().height(), 8);
  DestroyRamtideForms();
  Store(gauge::kSettingsKey, "BackPath", "NoSuchSkin");
  Start();
  EXPECT_TRUE(Gauge().blue1->Checked());
  EXPECT_EQ(Gauge().SkinChoice, gauge::kStandardSkin);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(MainFormTest, ABrokenBitmapStopsTheSkinThereWithTheErrorBox) {
  for (const bool truncated : {false, true}) {
    testing_support::ScopedUserHome home;
    boxes_.clear();
    ScopedSkin skin;
    if (truncated) {
      std::filesystem::resize_file(skin / "bar2H.bmp",
                                   std::filesystem::file_size(skin / "bar2H.bmp") - 3);
    } else {
      WriteFile(skin / "bar2H.bmp", "not a bitmap at all");
    }
    Setting("Back", gauge::kCustomSkin);
    Store(gauge::kSettingsKey, "BackPath", skin.name());
    Start();
    EXPECT_EQ(boxes_, std::vector<std::string>{"Image bitmap incorrecte"}) << truncated;
    // Loaded in the order backH, backV, bar1H, bar1V, bar2H...: the first four are there.
    for (vcl::TImage* loaded :
         {Gauge().fond, Gauge().fondvert, Gauge().bordgauche, Gauge().bordbas})
      EXPECT_NE(loaded->Picture()->Graphic(), nullptr);
    for (vcl::TImage* empty : {Gauge().Bar, Gauge().barvert, Gauge().borddroit, Gauge().bordhaut})
      EXPECT_EQ(empty->Picture()->Graphic(), nullptr);
    EXPECT_TRUE(area_.shown);
    DestroyRamtideForms();
  }
}

TEST_F(MainFormTest, HugeSkinNumbersAreKeptToTheScreen) {
  ScopedSkin skin;
  WriteFile(skin / "index.ini",
            "[Horizontal]\nwidth=2000000000\nheight=-7\nBarHeight=2000000000\n"
            "X=-2000000000\n[Vertical]\nwidth=0\nheight=2000000000\n");
  Setting("Back", gauge::kCustomSkin);
  Store(gauge::kSettingsKey, "BackPath", skin.name());
  Start();
  EXPECT_EQ(Gauge().width(), vcl::ScreenWidth());
  EXPECT_EQ(Gauge().height(), 1);
  EXPECT_EQ(Gauge().Bar->height(), vcl::ScreenHeight());
  Gauge().vertical2click(nullptr);
  EXPECT_EQ(Gauge().width(), 1);
  EXPECT_EQ(Gauge().height(), vcl::ScreenHeight());
  EXPECT_TRUE(boxes_.empty());
}

// A side by side 24-bit bitmap whose file is sparse: only its top rows (the last in the file) are
// written, in colour; the others read as black and cost no disk.
void WriteHugeBitmap(const std::string& path, std::uint32_t side, std::uint32_t coloured_rows,
                     std::uint32_t colour) {
  const std::uint32_t row = (side * 3 + 3) / 4 * 4;
  const auto le = [](std::uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
    return out;
  };
  const std::string header = "BM" + le(54 + row * side, 4) + le(0, 4) + le(54, 4) + le(40, 4) +
                             le(side, 4) + le(side, 4) + le(1, 2) + le(24, 2) + le(0, 4) +
                             le(row * side, 4) + le(2835, 4) + le(2835, 4) + le(0, 4) + le(0, 4);
  std::string top;
  for (std::uint32_t x = 0; x < side; ++x) top += le(colour, 3);
  top.resize(row, '\0');
  std::ofstream file(path, std::ios::binary);
  file << header;
  file.seekp(54 + std::streamoff{row} * (side - coloured_rows));
  for (std::uint32_t r = 0; r < coloured_rows; ++r) file << top;
}

// One line of /proc/self/status, in kB.
long StatusKb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
  return -1;
}

// Skin pictures far larger than the window are kept at the size their boxes can show, and their
// files are never decoded whole: a skin of eight 5790 x 5790 pictures costs a few megabytes.
TEST_F(MainFormTest, HugeSkinPicturesAreKeptAtTheSizeTheirBoxesShow) {
  ScopedSkin skin("");
  constexpr std::uint32_t kSide = 5790;
  for (const SkinFile& file : kSkinFilesLoaderOrder)
    WriteHugeBitmap(skin / file.name, kSide, 16, 0x3366CC);
  Setting("Back", gauge::kCustomSkin);
  Store(gauge::kSettingsKey, "BackPath", skin.name());
  // The peak is measured from here (writing 5 resets it).
  const bool peak_reset = static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5" << std::flush);
  const long before = StatusKb("VmRSS");
  Start();
  const long peak = StatusKb(peak_reset ? "VmHWM" : "VmRSS");
  EXPECT_TRUE(boxes_.empty());
  EXPECT_LT(peak - before, 64 * 1024) << "kB more at the peak of loading, from " << before;
  struct Kept {
    vcl::TImage* picture;
    int width, height;
  };
  // Without a description: a window of 126 x 14 (14 x 126), bars 6 thick, the backgrounds cut and
  // the bar pieces sampled.
  for (const Kept k : {Kept{Gauge().fond, 126, 14}, Kept{Gauge().fondvert, 14, 126},
                       Kept{Gauge().Bar, 100, 6}, Kept{Gauge().barvert, 6, 100},
                       Kept{Gauge().bordgauche, 2, 6}, Kept{Gauge().borddroit, 3, 6},
                       Kept{Gauge().bordbas, 6, 2}, Kept{Gauge().bordhaut, 6, 3}}) {
    EXPECT_EQ(k.picture->Picture()->Width(), k.width);
    EXPECT_EQ(k.picture->Picture()->Height(), k.height);
  }
  // The horizontal background is the picture's top-left corner.
  const QImage& kept = Gauge().fond->Picture()->Bitmap()->Image();
  EXPECT_EQ(kept.pixel(0, 0) & 0xFFFFFF, 0x3366CCu);
  EXPECT_EQ(kept.pixel(125, 13) & 0xFFFFFF, 0x3366CCu);
}

// On a read-only file system the stored settings still apply; the user is told once, at start,
// in the class library's words, that nothing will be stored, and Exit then ends the program
// without another word and with nothing written.
TEST_F(MainFormTest, OnAReadOnlyFileSystemTheSettingsApplyAndTheUserIsToldNothingIsStored) {
  // Stored by another program, which leaves the database whole when it ends, as the file is found
  // on a read-only medium.
  const auto reg = [](const std::string& key, const char* name, const char* type, const char* data) {
    const auto r = testing_support::RunProgram(testing_support::ProgramPath("reg"),
                                               {"add", "HKLM" + key, "/v", name, "/t", type, "/d",
                                                data, "/f"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  };
  reg(PositionKey(), "X", "REG_SZ", "100");
  reg(PositionKey(), "Y", "REG_SZ", "200");
  reg(gauge::kSettingsKey, "Mode", "REG_DWORD", "1");
  reg(gauge::kSettingsKey, "Tim", "REG_DWORD", "700");
  const std::string database = registry::DatabasePath();
  const testing_support::ReadOnlyMount mount(database.substr(0, database.rfind('/')));
  if (!mount.Mounted()) GTEST_SKIP() << mount.Why();
  const auto before = StoredSettings();
  ASSERT_EQ(before.at("X"), "sz:100");
  Start();
  EXPECT_EQ(Gauge().Left(), 100);
  EXPECT_EQ(Gauge().Top(), 200);
  EXPECT_TRUE(Gauge().vertical2->Checked());
  EXPECT_EQ(Gauge().Timer1->Interval(), 700);
  EXPECT_EQ(boxes_, std::vector<std::string>{
                        "Les paramètres ne peuvent pas être enregistrés : " + database +
                        " est en lecture seule. Ils y sont lus, et ce qui est changé maintenant "
                        "dure jusqu'à la fin du programme."});
  Gauge().left1click(nullptr);
  Gauge().exit1click(nullptr);
  EXPECT_EQ(Gauge().Timer1, nullptr);
  EXPECT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(StoredSettings(), before);
}

TEST_F(MainFormTest, TheMenuHasEveryItemInItsPlace) {
  Start();
  std::function<std::string(const vcl::TMenuItem*)> list = [&](const vcl::TMenuItem* item) {
    std::string text;
    for (int i = 0; i < item->Count(); ++i) {
      const vcl::TMenuItem* sub = item->Items(i);
      if (i) text += "|";
      text += sub->Caption();
      if (sub->RadioItem()) text += sub->Checked() ? "(o)" : "( )";
      if (sub->Count()) text += "[" + list(sub) + "]";
    }
    return text;
  };
  EXPECT_EQ(list(Gauge().popupmenu1->Items()),
            "&Always On Top|&Setup|&Infos|-|&Skins[&Standard(o)|&Custom( )]|-|&Default Position|"
            "&Place[&Left|&Right|&Middle X|-|&Top|&Bottom|M&iddle Y]|"
            "&Mode[&Horizontal(o)|&Vertical( )]|-|Ab&out Ramtide|&Exit");
  EXPECT_EQ(Gauge().PopupMenu, Gauge().popupmenu1);
  EXPECT_EQ(Gauge().trayicon1->PopUpMenu(), Gauge().popupmenu1);
  Gauge().alwaysontop1click(nullptr);
  Gauge().alwaysontop1click(nullptr);
  EXPECT_FALSE(Gauge().alwaysontop1->Checked());
}

// Mouse events as the window system delivers them to a picture, at a point of the screen.
void Mouse(QWidget* picture, QEvent::Type type, QPoint global, Qt::MouseButtons held) {
  const QPointF local = picture->mapFromGlobal(QPointF(global));
  QMouseEvent event(type, local, QPointF(global),
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                    Qt::NoModifier);
  QApplication::sendEvent(picture, &event);
}

TEST_F(MainFormTest, DraggingMovesTheWindowAndADoubleClickSwitchesWithoutDragging) {
  Store(PositionKey(), "X", "300");
  Store(PositionKey(), "Y", "200");
  Setting("Showbar", 1);
  Start();
  ASSERT_TRUE(Gauge().isVisible());
  QWidget* fond = Gauge().fond;
  const QPoint press(300 + 40, 200 + 4);
  Mouse(fond, QEvent::MouseButtonPress, press, Qt::LeftButton);
  Mouse(fond, QEvent::MouseMove, press + QPoint(50, 30), Qt::LeftButton);
  EXPECT_EQ(QPoint(Gauge().Left(), Gauge().Top()), QPoint(350, 230));
  Mouse(fond, QEvent::MouseMove, QPoint(2, 2), Qt::LeftButton);  // snaps to the corner
  EXPECT_EQ(QPoint(Gauge().Left(), Gauge().Top()), QPoint(0, 0));
  Mouse(fond, QEvent::MouseButtonRelease, QPoint(2, 2), Qt::NoButton);
  Mouse(fond, QEvent::MouseMove, QPoint(200, 200), Qt::NoButton);
  EXPECT_EQ(QPoint(Gauge().Left(), Gauge().Top()), QPoint(0, 0));

  // Press, release, double-click, release: the orientation switches and nothing is dragged.
  Gauge().middleclick(nullptr);
  Gauge().middle1click(nullptr);
  const QPoint at(Gauge().Left() + 40, Gauge().Top() + 4);
  Mouse(fond, QEvent::MouseButtonPress, at, Qt::LeftButton);
  Mouse(fond, QEvent::MouseButtonRelease, at, Qt::NoButton);
  Mouse(fond, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
  ASSERT_TRUE(Gauge().vertical2->Checked());
  const QPoint switched(Gauge().Left(), Gauge().Top());
  QWidget* fondvert = Gauge().fondvert;
  Mouse(fondvert, QEvent::MouseMove, at + QPoint(60, 60), Qt::LeftButton);
  EXPECT_EQ(QPoint(Gauge().Left(), Gauge().Top()), switched);
  Mouse(fondvert, QEvent::MouseButtonRelease, at + QPoint(60, 60), Qt::NoButton);
  // The next single press drags again.
  const QPoint again(Gauge().Left() + 4, Gauge().Top() + 60);
  Mouse(fondvert, QEvent::MouseButtonPress, again, Qt::LeftButton);
  Mouse(fondvert, QEvent::MouseMove, again + QPoint(-20, 10), Qt::LeftButton);
  EXPECT_EQ(QPoint(Gauge().Left(), Gauge().Top()), switched + QPoint(-20, 10));
}

TEST_F(MainFormTest, StartupPlacementAndThePlaceCommands) {
  const int w = vcl::ScreenWidth(), h = vcl::ScreenHeight();
  Store(PositionKey(), "X", std::to_string(w - 128));  // right edge 2 pixels from the screen's
  Start();
  EXPECT_EQ(Gauge().Left(), w - 126);
  EXPECT_EQ(Gauge().Top(), (h - 8) / 2);
  struct Command {
    void (TMainForm::*run)(QObject*);
    QPoint at;
  };
  const std::vector<Command> commands = {
      {&TMainForm::left1click, {0, (h - 8) / 2}},
      {&TMainForm::top1click, {0, 0}},
      {&TMainForm::right1click, {w - 126, 0}},
      {&TMainForm::bottom1click, {w - 126, h - 8}},
      {&TMainForm::middleclick, {(w - 126) / 2, h - 8}},
      {&TMainForm::middle1click, {(w - 126) / 2, (h - 8) / 2}},
      // Offscreen there is no panel: a horizontal bar goes to the top centre.
      {&TMainForm::defaultposition1click, {(w - 126) / 2, 0}},
  };
  for (const Command& c : commands) {
    (Gauge().*c.run)(nullptr);
    EXPECT_EQ(QPoint(Gauge().Left(), Gauge().Top()), c.at);
  }
}

TEST_F(MainFormTest, ExitStoresTheSettingsAndAFailedWriteKeepsTheProgramOpen) {
  Start();
  Gauge().vertical2click(nullptr);
  Gauge().alwaysontop1click(nullptr);
  Gauge().FreeFlag = true;
  Gauge().left1click(nullptr);
  const int top = Gauge().Top();
  Gauge().exit1click(nullptr);
  EXPECT_EQ(Gauge().Timer1, nullptr);
  EXPECT_TRUE(boxes_.empty());
  const std::map<std::string, std::string> stored = {{"Top", Stored(gauge::kSettingsKey, "Top")},
                                                     {"Mode", Stored(gauge::kSettingsKey, "Mode")},
                                                     {"Back", Stored(gauge::kSettingsKey, "Back")},
                                                     {"Free", Stored(gauge::kSettingsKey, "Free")},
                                                     {"X", Stored(PositionKey(), "X")},
                                                     {"Y", Stored(PositionKey(), "Y")}};
  EXPECT_EQ(stored, (std::map<std::string, std::string>{{"Top", "1"},
                                                        {"Mode", "1"},
                                                        {"Back", "0"},
                                                        {"Free", "1"},
                                                        {"X", "0"},
                                                        {"Y", std::to_string(top)}}));
  DestroyRamtideForms();

  Start();
  ASSERT_EQ(chmod(registry::DatabasePath().c_str(), 0400), 0);
  Gauge().exit1click(nullptr);
  EXPECT_EQ(boxes_.size(), 1u);
  EXPECT_NE(Gauge().Timer1, nullptr);  // still running
  // At the end of the session the program ends all the same, and says why on stderr.
  testing::internal::CaptureStderr();
  Gauge().EndSession();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Gauge().Timer1, nullptr);
  EXPECT_EQ(boxes_.size(), 1u);
  EXPECT_NE(said.find("could not be stored"), std::string::npos) << said;
  chmod(registry::DatabasePath().c_str(), 0600);
}

// Runs SQL on the settings database beside the registry, as another program would.
void OnDatabase(const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(registry::DatabasePath().c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
  sqlite3_free(error);
  sqlite3_close(db);
}

// The close stores its values together or not at all: a write refused part way leaves each stored
// value as it was (never a new X with an old Y), says so, and keeps the program open.
TEST_F(MainFormTest, TheCloseStoresItsValuesTogetherOrNotAtAll) {
  Store(PositionKey(), "X", "100");
  Store(PositionKey(), "Y", "200");
  Setting("Mode", 0);
  Setting("Free", 0);
  Start();
  Gauge().vertical2click(nullptr);
  Gauge().left1click(nullptr);
  Gauge().FreeFlag = true;
  const auto before = StoredSettings();
  // The database refuses the last value the close writes.
  OnDatabase(
      "CREATE TRIGGER refuse_free_insert BEFORE INSERT ON vals WHEN NEW.folded = CAST('free' AS "
      "BLOB) BEGIN SELECT RAISE(ABORT, 'refused'); END;"
      "CREATE TRIGGER refuse_free_update BEFORE UPDATE ON vals WHEN NEW.folded = CAST('free' AS "
      "BLOB) BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  Gauge().exit1click(nullptr);
  EXPECT_EQ(boxes_, std::vector<std::string>{"Erreur à définition des données pour 'Free'"});
  EXPECT_NE(Gauge().Timer1, nullptr);
  EXPECT_EQ(StoredSettings(), before);

  OnDatabase("DROP TRIGGER refuse_free_insert; DROP TRIGGER refuse_free_update;");
  Gauge().exit1click(nullptr);
  EXPECT_EQ(Gauge().Timer1, nullptr);
  const auto after = StoredSettings();
  EXPECT_EQ(after.at("X"), "sz:0");
  EXPECT_EQ(after.at("Mode"), "dword:1");
  EXPECT_EQ(after.at("Free"), "dword:1");
}

// The bar as drawn, for each skin in both orientations at 0, 37 and 100 %: the longer bar covers
// more of the window, and the picture changes with it. Set SUITE_GAUGE_SHOTS to a folder to keep a
// sheet of pictures per skin, four times enlarged.
TEST_F(MainFormTest, TheBarIsDrawnLongerForMoreMemory) {
  ScopedSkin ember("Ember"), signal("Signal");
  const char* shots = std::getenv("SUITE_GAUGE_SHOTS");
  struct Skin {
    std::string title, name;
  };
  for (const Skin& skin :
       {Skin{"standard", ""}, Skin{"Ember", ember.name()}, Skin{"Signal", signal.name()}}) {
    testing_support::ScopedUserHome home;
    Setting("Showbar", 1);
    if (!skin.name.empty()) {
      Setting("Back", gauge::kCustomSkin);
      Store(gauge::kSettingsKey, "BackPath", skin.name);
    }
    Start();
    std::vector<std::vector<QImage>> rows;
    for (const bool vertical : {false, true}) {
      if (vertical) Gauge().vertical2click(nullptr);
      if (vertical != Gauge().vertical2->Checked()) continue;  // the skin forbids it
      std::vector<QImage> row;
      for (const unsigned load : {0u, 37u, 100u}) {
        memory_.load = load;
        Gauge().time();
        row.push_back(Gauge().grab().toImage());
      }
      EXPECT_NE(row[0], row[1]) << skin.title << (vertical ? " vertical" : " horizontal");
      EXPECT_NE(row[1], row[2]) << skin.title << (vertical ? " vertical" : " horizontal");
      rows.push_back(row);
    }
    EXPECT_TRUE(boxes_.empty()) << skin.title;
    DestroyRamtideForms();
    if (!shots) continue;
    constexpr int kZoom = 4, kGap = 8;
    int width = kGap, height = kGap;
    for (const auto& row : rows) {
      int row_width = kGap, row_height = 0;
      for (const QImage& image : row) {
        row_width += image.width() * kZoom + kGap;
        row_height = std::max(row_height, image.height() * kZoom);
      }
      width = std::max(width, row_width);
      height += row_height + kGap;
    }
    QImage sheet(width, height, QImage::Format_RGB32);
    sheet.fill(QColor(96, 128, 160));
    QPainter painter(&sheet);
    int y = kGap;
    for (const auto& row : rows) {
      int x = kGap, row_height = 0;
      for (const QImage& image : row) {
        painter.drawImage(QRect(x, y, image.width() * kZoom, image.height() * kZoom), image);
        x += image.width() * kZoom + kGap;
        row_height = std::max(row_height, image.height() * kZoom);
      }
      y += row_height + kGap;
    }
    painter.end();
    std::filesystem::create_directories(shots);
    sheet.save(QString::fromStdString(std::string(shots) + "/bar-" + skin.title + ".png"));
  }
}

}  // namespace
