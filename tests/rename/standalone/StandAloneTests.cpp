// The drop window driven as the window system drives it: drags routed to its boxes, real files in
// a temporary folder, a fresh registry for each test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <optional>

#include "platform/dragdrop/DragDrop.h"
#include "platform/menus/WinMenu.h"
#include "platform/registry/DesktopFileTypes.h"
#include "platform/shell/FileOperationUi.h"
#include "platform/system/HandleException.h"
#include "platform/vcl_forms/Dialogs.h"
#include "rename/dialog/ChangeIt.h"
#include "rename/engine/Brindlework_RegistryRoutines.h"
#include "rename/engine/Procs.h"
#include "rename/engine/Settings.h"
#include "rename/standalone/StandAlone.h"
#include "tests/platform/dragdrop/DropDelivery.h"
#include "tests/support/GuiSupport.h"
#include "tests/support/QtTestEnv.h"
#include "tests/support/TestSupport.h"

namespace {

// Drives the drop window inside the test process: a test stores settings, builds a form, sends it
// drops, keys, menu choices or a close, and then looks at captions, settings, recorded messages
// and the files left in the folder. A handler that opens a dialog or menu waits in it, so the
// answer has to be set up as a Watch before the action that opens the window. The fixture replaces
// process-wide hooks and the current folder and puts them back afterwards. Settings are the link
// between forms: what one stores, the next one reads.
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing_support::AppEnvironment<QApplication>);

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using testing_support::WaitUntil;

// Runs answer once on the window that find gives, as soon as there is one, for as long as the
// watch lives (the handler that opened a modal window waits in it).
template <class Window>
class Watch {
 public:
  // A timer asks find every 10 ms, which works because a modal dialog or menu runs an event loop
  // of its own. The connection belongs to timer_, so it ends with the watch and cannot call into
  // locals of a test that have gone.
  Watch(std::function<Window*()> find, std::function<void(Window&)> answer) {
    QObject::connect(&timer_, &QTimer::timeout, [this, find, answer] {
      Window* window = find();
      // A window that exists but is not shown yet counts as none, and the next tick asks again.
      if (!window || !window->isVisible()) return;
      // Stopped before answer runs: answer may run events itself, and a further tick would then
      // answer the same window twice.
      timer_.stop();
      answer(*window);
    });
    timer_.start(10);
  }

 private:
  QTimer timer_;
};

using WhenModal = Watch<QWidget>;
inline QWidget* Modal() { return QApplication::activeModalWidget(); }
// The cast gives null for a popup that is not a menu, so the watch keeps looking instead of
// handing pick the wrong widget.
struct WhenMenuShown : Watch<QMenu> {
  explicit WhenMenuShown(std::function<void(QMenu&)> pick)
      : Watch<QMenu>([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                     std::move(pick)) {}
};

// The whole text must match, and the result is null when no action has it, so a caller that cannot
// be sure of the item checks first.
QAction* ActionNamed(QMenu& menu, const QString& text) {
  for (QAction* action : menu.actions())
    if (action->text() == text) return action;
  return nullptr;
}

// The default "<missing>" lets a test tell a value that was never written from one that holds some
// text.
std::string Setting(const std::string& name) {
  return ReadRegString(HKEY_CURRENT_USER, kSettingsKey, name, "<missing>");
}

// Writes a true REG_DWORD, which the form reports as the wrong type for these settings. The
// function returns void because ASSERT_EQ leaves it with a plain return.
void StoreNumber(const std::string& name, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                 sizeof value);
  RegCloseKey(key);
}

std::string Text(const QLabel* label) { return label->text().toStdString(); }

class StandAloneTest : public ::testing::Test {
 protected:
  // Each setter hands back what it replaced, and that is kept for the destructor. No form is built
  // here, so a test can still store settings that the form reads when it starts.
  StandAloneTest() {
    ui_ = std::make_shared<shell::ScriptedUi>();
    previous_ui_ = shell::SetUi(ui_);
    previous_handler_ = vcl::SetExceptionHandler(vcl::ShowException);
    registry::ShowDesktopFileTypes(false);
    // The rename-to caption looks for a free number in the current folder.
    previous_folder_ = std::filesystem::current_path();
    // work_ is apart from dir_, where the dropped files lie, so renamed files never use up a
    // number in the caption.
    std::filesystem::current_path(work_.path());
  }
  ~StandAloneTest() override {
    // The form goes first, while the hooks it may call are still in place. The current folder is
    // put back in this body because work_ is destroyed only after it, and the process must not be
    // left standing in a removed folder.
    form_.reset();
    std::filesystem::current_path(previous_folder_);
    registry::ShowDesktopFileTypes(true);
    vcl::SetExceptionHandler(previous_handler_);
    shell::SetUi(previous_ui_);
  }

  // The form belongs to form_, so a second call destroys the first form and leaves earlier
  // references dangling.
  TStandAloneForm& Open() {
    form_ = std::make_unique<TStandAloneForm>();
    EXPECT_TRUE(testing_support::ShowActive(form_.get()));
    return *form_;
  }

  std::string File(const std::string& name) {
    testing_support::WriteFile(dir_ / name, name);
    return dir_ / name;
  }
  std::vector<std::string> Names() const { return testing_support::ListFolder(dir_.str()); }

  // Drops paths on box and waits until its handler has run; false when the box refused them.
  static bool Drop(QWidget* box, const std::vector<std::string>& paths) {
    const bool accepted = testing_support::DropOn(box, paths).accepted;
    // A box can accept a drop before its handler has finished. Without this wait a test would list
    // the folder or read a caption while the files are still being renamed.
    EXPECT_TRUE(WaitUntil([] { return dragdrop::OpenDropCount() == 0; }));
    return accepted;
  }

  // Declared first, so it is set up before the other members and outlives them, the form included.
  testing_support::ScopedUserHome home_;
  testing_support::TempDir dir_;
  testing_support::TempDir work_;
  std::filesystem::path previous_folder_;
  std::shared_ptr<shell::ScriptedUi> ui_;
  std::shared_ptr<shell::FileOperationUi> previous_ui_;
  std::function<void(const std::string&)> previous_handler_;
  std::vector<std::string> messages_;
  // Stands after messages_, which its callback fills, so the list exists before the first message
  // and is destroyed after the recorder.
  vcl::ScopedMessageRecorder recorder_{[this](const std::string& m) { messages_.push_back(m); }};
  std::unique_ptr<TStandAloneForm> form_;
};

TEST_F(StandAloneTest, StartsOnTopWithItsBoxesAndTheNextName) {
  TStandAloneForm& form = Open();
  EXPECT_EQ(form.windowTitle(), "Quillon");
  EXPECT_TRUE(form.StayOnTop());
  EXPECT_TRUE(form.MenuItemAlwaysOnTop->Checked());
  EXPECT_EQ(form.ClientWidth(), 208);
  EXPECT_EQ(form.ClientHeight(), 81);
  EXPECT_EQ(Text(form.Label1), "Drop files on one of the boxes below");
  EXPECT_EQ(Text(form.StaticTextExtensions), "Change extension...");
  EXPECT_EQ(Text(form.StaticTextRenameToLastUsed), "Rename to \"New name 001.*\" etc.");
  EXPECT_EQ(Text(form.StaticTextUseNextTime), "Use this file name next time");
  EXPECT_EQ(Text(form.StaticTextRename), "Rename...");
  EXPECT_THAT(messages_, IsEmpty());

  // The free number is looked for in the current folder.
  testing_support::WriteFile(work_ / "New name 001.jpg");
  // The caption does not follow the folder by itself and has to be built again. The .jpg takes
  // number 001 for every extension, since the caption speaks of "001.*".
  form.UpdateRenameToCaption();
  EXPECT_EQ(Text(form.StaticTextRenameToLastUsed), "Rename to \"New name 002.*\" etc.");
}

TEST_F(StandAloneTest, OpensWhereItWasOrCentred) {
  // A stored -1 in either field means no place, and the other field is then ignored too: "-1" with
  // "200" is centred both ways. Other negative numbers are real places, as -5000 shows, and so is
  // 0.
  struct Case {
    std::optional<std::string> left, top;
    std::optional<QPoint> at;  // none: centred
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt},
      {"-1", "200", std::nullopt},
      {"150", "-1", std::nullopt},
      {"150", "200", QPoint(150, 200)},
      {"-5000", "9000", QPoint(-5000, 9000)},  // off the screen, as stored
      {"0", "0", QPoint(0, 0)},
  };
  for (const auto& c : cases) {
    // Hides the fixture's home for one round, so a row without a value does not find the one
    // stored by the row before.
    testing_support::ScopedUserHome home;
    if (c.left) WriteRegString(HKEY_CURRENT_USER, kSettingsKey, "Left", *c.left);
    if (c.top) WriteRegString(HKEY_CURRENT_USER, kSettingsKey, "Top", *c.top);
    TStandAloneForm form;
    // A form 208 wide on a screen 1280 wide belongs at 640 - 104 = 536.
    const QPoint expected = c.at.value_or(QPoint(vcl::ScreenWidth() / 2 - form.Width() / 2,
                                                 vcl::ScreenHeight() / 2 - form.Height() / 2));
    EXPECT_EQ(QPoint(form.Left(), form.Top()), expected)
        << c.left.value_or("none") << ", " << c.top.value_or("none");
  }
  // Past what the window system can hold: the nearest place it can.
  WriteRegString(HKEY_CURRENT_USER, kSettingsKey, "Left", "2147483647");
  WriteRegString(HKEY_CURRENT_USER, kSettingsKey, "Top", "-2147483647");
  TStandAloneForm far;
  // Window places on X11 are signed 16-bit numbers. On the right the form's whole width must still
  // fit below 32767, so a width of 208 gives 32559; at the top the lowest number itself is the
  // limit.
  EXPECT_EQ(far.Left(), 32767 - far.Width());
  EXPECT_EQ(far.Top(), -32768);
  EXPECT_THAT(messages_, IsEmpty());
}

TEST_F(StandAloneTest, ClosingStoresThePositionAndTheNextStartUsesIt) {
  TStandAloneForm& form = Open();
  form.move(123, 45);
  form.close();
  EXPECT_EQ(Setting("Left"), "123");
  EXPECT_EQ(Setting("Top"), "45");
  // The stay-on-top choice lasts only until the program ends.
  EXPECT_EQ(Setting("AlwaysOnTop"), "<missing>");
  // Never shown: the place is already taken over when the form is constructed.
  TStandAloneForm next;
  EXPECT_EQ(QPoint(next.Left(), next.Top()), QPoint(123, 45));
}

TEST_F(StandAloneTest, StoredSettingsOfTheWrongTypeAreReportedAndTheWindowWorks) {
  StoreNumber("Left", 100);
  StoreNumber("AlwaysOnTop", 0);
  StoreNumber("Digits", 2);
  form_ = std::make_unique<TStandAloneForm>();
  TStandAloneForm& form = *form_;
  EXPECT_TRUE(testing_support::ShowActive(&form));
  // The order counts as well as the texts. Top was not stored at all, and a missing value is no
  // error, so it brings no message.
  EXPECT_THAT(messages_, ElementsAre("Invalid data type for 'AlwaysOnTop'",
                                     "Invalid data type for 'Left'",
                                     "Invalid data type for 'Digits'"));
  EXPECT_TRUE(form.StayOnTop());
  // The stored 100 is not used; with no valid Left the form is centred as on a first start.
  EXPECT_EQ(form.Left(), vcl::ScreenWidth() / 2 - form.Width() / 2);
  // The boxes take drops all the same; box 3 needs no broken setting.
  EXPECT_TRUE(Drop(form.StaticTextUseNextTime, {File("Trip 4.jpg")}));
  EXPECT_EQ(Setting("GenericName"), "Trip");
}

TEST_F(StandAloneTest, BoxTwoRenamesAtOnceWithTheStoredSettings) {
  WriteRegString(HKEY_CURRENT_USER, kSettingsKey, "GenericName", "Scan");
  WriteRegString(HKEY_CURRENT_USER, kSettingsKey, "Digits", "2");
  TStandAloneForm& form = Open();
  const std::string caption = Text(form.StaticTextRenameToLastUsed);
  std::filesystem::create_directory(dir_ / "sub");
  // Numbers follow the sorted names, not the order of the drop: A.jpg becomes 01 and b.txt 02,
  // although b.txt came first. The folder between them is passed over and uses up no number.
  EXPECT_TRUE(Drop(form.StaticTextRenameToLastUsed, {File("b.txt"), dir_ / "sub", File("A.jpg")}));
  EXPECT_THAT(Names(), ElementsAre("Scan 01.jpg", "Scan 02.txt", "sub"));
  // The new files lie in dir_, while the caption looks for a free number in work_, so the same
  // number is still free there.
  EXPECT_EQ(Text(form.StaticTextRenameToLastUsed), caption);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(StandAloneTest, ADropOfFoldersOnlyDoesNothing) {
  TStandAloneForm& form = Open();
  std::filesystem::create_directory(dir_ / "one");
  std::filesystem::create_directory(dir_ / "two");
  bool dialog = false;
  // Box 3 is left out because it does take a folder, whose name it stores.
  for (QLabel* box : {form.StaticTextExtensions, form.StaticTextRenameToLastUsed, form.StaticTextRename}) {
    // Should a dialog open against expectation, this closes it, so the test fails instead of
    // waiting in it for ever.
    WhenModal answer(Modal, [&](QWidget& modal_window) {
    QWidget* modal = &modal_window;
      dialog = true;
      modal->close();
    });
    EXPECT_TRUE(Drop(box, {dir_ / "one", dir_ / "two"}));
    EXPECT_EQ(FileList->Count(), 0);
  }
  testing_support::RunEventsFor(50);
  EXPECT_FALSE(dialog);
  EXPECT_THAT(Names(), ElementsAre("one", "two"));
}

TEST_F(StandAloneTest, BoxOneShowsOnlyTheFileTypePage) {
  TStandAloneForm& form = Open();
  std::vector<std::string> batch;
  WhenModal answer(Modal, [&](QWidget& modal_window) {
    QWidget* modal = &modal_window;
    auto* dialog = dynamic_cast<TChangeItForm*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog, ChangeItForm);
    EXPECT_TRUE(dialog->TabSheetFileType->TabVisible());
    EXPECT_FALSE(dialog->TabSheetFileNames->TabVisible());
    EXPECT_EQ(dialog->PageControl->ActivePage(), dialog->TabSheetFileType);
    // Copied while the dialog is open, as this shared list belongs to the running drop; the copy
    // is compared after the drop has ended.
    batch = FileList->Items();
    // Typed without a dot. Only the extension is replaced, whatever its case was: a.JPG becomes
    // a.png.
    dialog->EditExtension->SetText("png");
    dialog->ButtonOK->click();
  });
  EXPECT_TRUE(Drop(form.StaticTextExtensions, {File("b.jpg"), File("a.JPG")}));
  EXPECT_THAT(batch, ElementsAre(dir_ / "a.JPG", dir_ / "b.jpg"));
  EXPECT_THAT(Names(), ElementsAre("a.png", "b.png"));
  // The dialog went when it had closed.
  EXPECT_TRUE(WaitUntil([] { return ChangeItForm == nullptr; }));
}

TEST_F(StandAloneTest, BoxFourShowsOnlyTheFileNamesPageAndTheCaptionFollows) {
  TStandAloneForm& form = Open();
  WhenModal answer(Modal, [&](QWidget& modal_window) {
    QWidget* modal = &modal_window;
    auto* dialog = dynamic_cast<TChangeItForm*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->TabSheetFileType->TabVisible());
    EXPECT_EQ(dialog->PageControl->ActivePage(), dialog->TabSheetFileNames);
    dialog->EditGenericName->SetText("Holiday");
    dialog->ButtonOK->click();
  });
  EXPECT_TRUE(Drop(form.StaticTextRename, {File("x.jpg")}));
  EXPECT_THAT(Names(), ElementsAre("Holiday 001.jpg"));
  // The name typed in the dialog has become the stored one. The number is still 001, since Holiday
  // 001.jpg is not in the current folder.
  EXPECT_EQ(Text(form.StaticTextRenameToLastUsed), "Rename to \"Holiday 001.*\" etc.");

  // Cancel leaves the files, and the caption is built anew all the same.
  WriteRegString(HKEY_CURRENT_USER, kSettingsKey, "GenericName", "Other");
  // The first watch stopped after its one answer, so the second dialog needs its own.
  WhenModal cancel(Modal, [](QWidget& modal) { static_cast<TChangeItForm&>(modal).ButtonCancel->click(); });
  EXPECT_TRUE(Drop(form.StaticTextRename, {dir_ / "Holiday 001.jpg"}));
  EXPECT_THAT(Names(), ElementsAre("Holiday 001.jpg"));
  EXPECT_EQ(Text(form.StaticTextRenameToLastUsed), "Rename to \"Other 001.*\" etc.");
}

TEST_F(StandAloneTest, BoxThreeKeepsTheFirstNameForNextTime) {
  TStandAloneForm& form = Open();
  // "First" means first in sorted order: "A 12.txt" wins though it was dropped second, and loses
  // its extension and its counter to give "A".
  EXPECT_TRUE(Drop(form.StaticTextUseNextTime, {File("b 7.txt"), File("A 12.txt")}));
  EXPECT_EQ(Setting("GenericName"), "A");
  EXPECT_EQ(Text(form.StaticTextRenameToLastUsed), "Rename to \"A 001.*\" etc.");
  std::filesystem::create_directory(dir_ / "My Folder 3");
  // Only the number at the end goes; the blank inside the name stays.
  EXPECT_TRUE(Drop(form.StaticTextUseNextTime, {dir_ / "My Folder 3"}));
  EXPECT_EQ(Setting("GenericName"), "My Folder");
  // Nothing was renamed.
  EXPECT_THAT(Names(), ElementsAre("A 12.txt", "My Folder 3", "b 7.txt"));
}

TEST_F(StandAloneTest, TheLabelRefusesDrops) {
  TStandAloneForm& form = Open();
  EXPECT_FALSE(Drop(form.Label1, {File("a.txt")}));
  EXPECT_EQ(Setting("GenericName"), "<missing>");
}

TEST_F(StandAloneTest, NamesThatAreNotUtf8AndThousandsOfFilesAreRenamed) {
  TStandAloneForm& form = Open();
  // The byte e9 alone is no valid UTF-8, so this name survives only where paths are handled as
  // plain bytes.
  EXPECT_TRUE(Drop(form.StaticTextRenameToLastUsed, {File("caf\xe9.txt")}));
  EXPECT_THAT(Names(), ElementsAre("New name 001.txt"));
  EXPECT_TRUE(Drop(form.StaticTextUseNextTime, {File("Caf\xe9s 5.txt")}));
  EXPECT_EQ(Setting("GenericName"), "Caf\xe9s");
  // Only the end of the caption is compared, because the lone byte has no proper character to be
  // shown as.
  EXPECT_THAT(Text(form.StaticTextRenameToLastUsed), HasSubstr(" 001.*\" etc."));

  // Emptied so that the listing below holds nothing but the large batch.
  std::filesystem::remove_all(dir_.path());
  std::filesystem::create_directory(dir_.path());
  WriteRegString(HKEY_CURRENT_USER, kSettingsKey, "GenericName", "P");
  WriteRegString(HKEY_CURRENT_USER, kSettingsKey, "Digits", "4");
  std::vector<std::string> many;
  for (int i = 0; i < 3000; ++i) many.push_back(File("f" + std::to_string(i) + ".dat"));
  EXPECT_TRUE(Drop(form.StaticTextRenameToLastUsed, many));
  const auto names = Names();
  ASSERT_EQ(names.size(), 3000u);
  // With four digits the names sort as their numbers do, so the first, the last and the count
  // together show that the numbering has no gap.
  EXPECT_EQ(names.front(), "P 0001.dat");
  EXPECT_EQ(names.back(), "P 3000.dat");
}

TEST_F(StandAloneTest, ALongGenericNameIsCutAtItsEndAndTheCounterStays) {
  TStandAloneForm& form = Open();
  const QLabel* box = form.StaticTextRenameToLastUsed;
  const int width = box->contentsRect().width();
  const QFontMetrics metrics(box->font());
  const std::vector<std::string> names = {
      "A rather long generic name for the holiday pictures",
      "\xc3\x89t\xc3\xa9 \xc3\xa0 la montagne avec les enfants et les grands-parents",
      std::string(5000, 'W'),  // a name that fills the box many times over
  };
  for (const auto& name : names) {
    WriteRegString(HKEY_CURRENT_USER, kSettingsKey, "GenericName", name);
    form.UpdateRenameToCaption();
    const QString shown = box->text();
    EXPECT_LE(metrics.horizontalAdvance(shown), width) << name.substr(0, 40);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("...  001.*\" etc."))) << shown.toStdString();
    // The words in front, up to and including the opening quote, are 11 bytes long; what stands
    // between them and the dots must be the beginning of the name.
    const std::string kept = shown.toStdString().substr(11, shown.toStdString().find("...") - 11);
    EXPECT_THAT(name, StartsWith(kept));
    // This character would show that a cut had split the bytes of one letter, as it could in the
    // accented name.
    EXPECT_FALSE(shown.contains(QChar::ReplacementCharacter));
  }
}

TEST(ShortenRenameToCaptionTest, CutsOneCharacterAtATimeFromTheNameOnly) {
  QApplication::setFont(QFont("DejaVu Sans", 8));
  const QFontMetrics metrics(QApplication::font());
  const auto width = [&](const std::string& s) {
    return metrics.horizontalAdvance(QString::fromStdString(s));
  };
  struct Case {
    // The limit is given as a text and measured with the same font, so the cases hold whatever the
    // font's real widths are. Where fits equals expected, a caption exactly as wide as the limit
    // counts as fitting.
    std::string caption, name, fits;  // fits: the widest caption that must fit
    std::string expected;
  };
  const Case cases[] = {
      // Cut at the end of the name; two blanks follow the dots, as the divider stood twice.
      {"Rename to \"abcdefghijkl 001.*\" etc.", "abcdefghijkl",
       "Rename to \"abcdef...  001.*\" etc.", "Rename to \"abcdef...  001.*\" etc."},
      // A name that also stands in the words in front ("Re-name") is cut where the name is.
      {"Rename to \"name 001.*\" etc.", "name", "Rename to \"n...  001.*\" etc.",
       "Rename to \"n...  001.*\" etc."},
      // Characters, not bytes.
      {"Rename to \"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9 001.*\" etc.",
       "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
       "Rename to \"\xc3\xa9\xc3\xa9...  001.*\" etc.", "Rename to \"\xc3\xa9\xc3\xa9...  001.*\" etc."},
      // Once the name is used up, the words in front go; "... " and the counter part stay.
      {"Rename to \"ab 001.*\" etc.", "ab", "...  001.*\" etc.", "...  001.*\" etc."},
      {"Rename to \"ab 001.*\" etc.", "ab", "x", "...  001.*\" etc."},
      // No name to cut: the caption stays as it is.
      {"Rename to \"\" etc.", "gone", "x", "Rename to \"\" etc."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShortenRenameToCaption(c.caption, c.name, metrics, width(c.fits)), c.expected)
        << c.caption << " in " << c.fits;
  }
  // A caption that fits stays whole.
  EXPECT_EQ(ShortenRenameToCaption("Rename to \"a 1.*\" etc.", "a", metrics, 10000),
            "Rename to \"a 1.*\" etc.");
}

TEST_F(StandAloneTest, SystemMenuGainsOneSwitchHoweverOftenItOpens) {
  TStandAloneForm& form = Open();
  for (int i = 0; i < 3; ++i) {
    // Made anew for each round, as a watch answers once; without it the menu would stay open and
    // the key press would not return.
    WhenMenuShown close([](QMenu& menu) { menu.close(); });
    QTest::keyClick(&form, Qt::Key_Space, Qt::AltModifier);
  }
  // FALSE asks for the menu as it now stands; TRUE would put the standard menu back and drop the
  // added switch.
  HMENU menu = GetSystemMenu(form.Handle(), FALSE);
  // Positions 0 to 8, with the switch at 6, a separator at 7 and Close at 8. A switch added at
  // every opening would make the count grow.
  ASSERT_EQ(GetMenuItemCount(menu), 9);
  EXPECT_EQ(GetMenuItemID(menu, 6), 1234u);
  EXPECT_NE(GetMenuState(menu, 7, MF_BYPOSITION) & MF_SEPARATOR, 0u);
  EXPECT_EQ(GetMenuItemID(menu, 8), SC_CLOSE);
  char text[260];
  GetMenuStringA(menu, 1234, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "Always on top");
  EXPECT_NE(GetMenuState(menu, 1234, MF_BYCOMMAND) & MF_CHECKED, 0u);
  // A fixed window offers neither Size nor Maximize; Restore only when minimized.
  EXPECT_NE(GetMenuState(menu, SC_SIZE, MF_BYCOMMAND) & MF_GRAYED, 0u);
  EXPECT_NE(GetMenuState(menu, SC_MAXIMIZE, MF_BYCOMMAND) & MF_GRAYED, 0u);
  EXPECT_NE(GetMenuState(menu, SC_RESTORE, MF_BYCOMMAND) & MF_GRAYED, 0u);
  EXPECT_EQ(GetMenuState(menu, SC_MINIMIZE, MF_BYCOMMAND) & MF_GRAYED, 0u);
}

TEST_F(StandAloneTest, BothMenusSwitchOneStateAndTheBoxesStillTakeDrops) {
  TStandAloneForm& form = Open();

  // Off through the system menu: the popup menu's mark follows.
  WhenMenuShown off([](QMenu& menu) {
    QAction* item = ActionNamed(menu, "Always on top");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isChecked());
    item->trigger();
    menu.close();
  });
  form.ShowSystemMenu(form.Left(), form.Top());
  // The choice may be carried out only after the menu has closed and the call has returned, hence
  // the wait.
  EXPECT_TRUE(WaitUntil([&] { return !form.StayOnTop(); }));
  EXPECT_FALSE(form.MenuItemAlwaysOnTop->Checked());
  // Qt hides a widget when its window flags change, so switching must not leave the form hidden.
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(Drop(form.StaticTextUseNextTime, {File("Off 1.txt")}));
  EXPECT_EQ(Setting("GenericName"), "Off");

  // On through the popup menu: the system menu's mark follows.
  std::vector<QString> popup_items;
  WhenMenuShown on([&](QMenu& menu) {
    for (QAction* action : menu.actions())
      popup_items.push_back(action->isSeparator() ? QStringLiteral("-") : action->text());
    ActionNamed(menu, "Always on top")->trigger();
    menu.close();
  });
  QContextMenuEvent right_click(QContextMenuEvent::Mouse, QPoint(5, 5),
                                form.Label1->mapToGlobal(QPoint(5, 5)));
  // Returns only when the menu has closed, so the checks below need no waiting. Going through the
  // label shows that a right click on a child opens the form's menu too.
  QApplication::sendEvent(form.Label1, &right_click);
  EXPECT_THAT(popup_items, ElementsAre("Always on top", "-", "About"));
  EXPECT_TRUE(form.StayOnTop());
  EXPECT_TRUE(form.MenuItemAlwaysOnTop->Checked());
  // Stays false when no menu appears, so the check below fails in that case as well.
  bool marked = false;
  WhenMenuShown look([&](QMenu& menu) {
    marked = ActionNamed(menu, "Always on top")->isChecked();
    menu.close();
  });
  form.ShowSystemMenu(form.Left(), form.Top());
  EXPECT_TRUE(marked);

  // However the window system makes the window anew, the boxes take drops.
  const WId first_window = form.winId();
  // Only the native window is destroyed; the form and its boxes live on, and show() makes a new
  // window for them. The changed id proves that this happened.
  form.windowHandle()->destroy();
  form.show();
  ASSERT_NE(form.winId(), first_window);
  for (QLabel* box : {form.StaticTextExtensions, form.StaticTextRenameToLastUsed,
                      form.StaticTextUseNextTime, form.StaticTextRename}) {
    // Boxes 1 and 4 open a dialog, which is closed without OK; for the other two the watch goes
    // unused.
    WhenModal close(Modal, [](QWidget& modal) { modal.close(); });
    // The file is written again for each box, because box 2 renames it and box 3 would otherwise
    // be given a path that no longer exists.
    EXPECT_TRUE(Drop(box, {File("On 2.txt")})) << Text(box);
  }
}

}  // namespace
