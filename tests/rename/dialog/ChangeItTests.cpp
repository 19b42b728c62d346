// The rename dialog driven as a user drives it (keystrokes, clicks, Enter), against a fresh
// registry and real files in a temporary folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include "platform/graphics/Icon.h"
#include "platform/registry/DesktopFileTypes.h"
#include "platform/shell/FileOperationUi.h"
#include "platform/system/HandleException.h"
#include "platform/vcl/Registry.h"
#include "platform/vcl_forms/Dialogs.h"
#include "rename/dialog/ChangeIt.h"
#include "rename/dialog/Procs.h"
#include "rename/engine/Brindlework_RegistryRoutines.h"
#include "rename/engine/Settings.h"
#include "tests/support/GuiSupport.h"
#include "tests/support/QtTestEnv.h"
#include "tests/support/RecordingLauncher.h"
#include "tests/support/TestSupport.h"

namespace {

// Registered before the tests run and owned by googletest, which sets up the application the
// widgets need.
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing_support::AppEnvironment<QApplication>);

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr const char* kRefusal =
    "A filename cannot contain any of the following characters:\r\t\t\\/:*?\"<>|";

// A test first calls Batch, which fills the folder and the global FileList, then writes the
// settings or file types it needs, and only then calls Open, because the dialog reads them as its
// pages are entered. Results are read back from the folder, the registry and the recorded
// messages.
class ChangeItTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The user interface for file operations is global, so the previous one is kept for TearDown
    // to put back.
    ui_ = std::make_shared<shell::ScriptedUi>();
    previous_ui_ = shell::SetUi(ui_);
    // The file types of each test are its own, not the desktop's.
    registry::ShowDesktopFileTypes(false);
  }
  void TearDown() override {
    // The form goes first, while the scripted interface and the test's own file types are still in
    // place.
    form_.reset();
    shell::SetUi(previous_ui_);
    registry::ShowDesktopFileTypes(true);
  }

  // Creates the files and makes them the batch, sorted as the callers sort it.
  void Batch(const std::vector<std::string>& names) {
    // A new list replaces the global one, so no path from an earlier test stays in the batch.
    FileList = std::make_unique<vcl::TStringList>();
    for (const auto& name : names) {
      // Each file holds its own name as its contents.
      testing_support::WriteFile(dir_ / name, name);
      FileList->Add(dir_ / name);
    }
    // The order decides the numbers: for b.jpg and a.jpg, a.jpg gets the first one.
    FileList->Sort();
  }

  // Shows a new dialog on page, as the callers do.
  TChangeItForm& Open(vcl::TTabSheet* TChangeItForm::*page) {
    // The new form is built before the old one is destroyed. References returned by an earlier
    // call are dead from here on.
    form_ = std::make_unique<TChangeItForm>();
    // Chosen before the form is shown, so that it opens on this page.
    form_->PageControl->SetActivePage((*form_).*page);
    // A fatal assertion needs a function returning void, so a failure here is recorded and the
    // test goes on.
    EXPECT_TRUE(testing_support::ShowActive(form_.get()));
    return *form_;
  }

  // An empty value creates the key but gives it no default value, which is how the entries without
  // a type or a description are made.
  static void Register(const std::string& key, const std::string& value) {
    vcl::TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("Software\\Classes\\" + key, true));
    if (!value.empty()) reg.WriteString("", value);
  }
  // The file types most tests use: two with a description, and the bad entries that get no row.
  static void RegisterFileTypes() {
    // An extension's default value names a second key, whose default value is the description.
    // This pair gives the row "Text Document (*.txt)".
    Register(".txt", "txtfile");
    Register("txtfile", "Text Document");
    Register(".bmp", "Paint.Picture");
    Register("Paint.Picture", "Bitmap Image");
    // This type's key has no description, so there is nothing to show for it.
    Register(".nodesc", "nodesc_type");
    Register("nodesc_type", "");
    Register(".nodefault", "");
    Register("*", "");
    vcl::TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("Software\\Classes\\.wrongtype", true));
    // The default value is a number where a string is expected.
    reg.WriteInteger("", 7);
    Register(".latin1", "latin1_type");
    // This one does get a row, which makes three in all, with bmp and txt.
    Register("latin1_type", "Caf\xe9 list");  // not UTF-8
  }

  static std::vector<std::string> Rows(const TChangeItForm& form) {
    std::vector<std::string> rows;
    for (int i = 0; i < form.ListViewFileTypes->Count(); ++i)
      rows.push_back(form.ListViewFileTypes->Caption(i));
    return rows;
  }
  // A negative row means that nothing is selected and gives an empty string, which no real row's
  // caption equals.
  static std::string SelectedRowText(const TChangeItForm& form) {
    const int row = form.ListViewFileTypes->SelectedRow();
    return row < 0 ? "" : form.ListViewFileTypes->Caption(row);
  }
  // The marker tells a value that was never stored from one stored as an empty string.
  static std::string Setting(const std::string& name) {
    return ReadRegString(HKEY_CURRENT_USER, kSettingsKey, name, "<missing>");
  }
  std::vector<std::string> Names() const { return testing_support::ListFolder(dir_.str()); }

  // Members are destroyed in reverse order, so the registry home and the folder outlast the
  // recorder and the form declared after them.
  testing_support::ScopedUserHome home_;
  testing_support::TempDir dir_;
  std::shared_ptr<shell::ScriptedUi> ui_;
  std::shared_ptr<shell::FileOperationUi> previous_ui_;
  // Declared before the recorder, whose callback appends to it.
  std::vector<std::string> messages_;
  vcl::ScopedMessageRecorder recorder_{[this](const std::string& m) { messages_.push_back(m); }};
  std::unique_ptr<TChangeItForm> form_;
};

TEST_F(ChangeItTest, FreshSystemOpensFileNamesPageWithItsDefaults) {
  Batch({"a.jpg"});
  TChangeItForm& form = Open(&TChangeItForm::TabSheetFileNames);
  EXPECT_EQ(form.windowTitle(), "Quillon: Rename files");
  EXPECT_EQ(form.EditGenericName->Text(), "New name");
  EXPECT_TRUE(form.CheckBoxDivider->Checked());
  EXPECT_TRUE(form.RadioButtonUseSpace->Checked());
  // The box for other characters is usable only while both the divider and the other choice are
  // on.
  EXPECT_FALSE(form.EditDividers->isEnabled());
  EXPECT_TRUE(form.RadioButtonThreeDigits->Checked());
  // Put together from the name, the divider, the number padded to three digits and the extension
  // of the first file: "New name" + " " + "001" + ".jpg".
  EXPECT_EQ(form.EditExample->Text(), "New name 001.jpg");

  // Clearing the divider disables its controls.
  QTest::mouseClick(form.CheckBoxDivider, Qt::LeftButton);
  EXPECT_FALSE(form.RadioButtonUseSpace->isEnabled());
  EXPECT_FALSE(form.RadioButtonUseOther->isEnabled());
  EXPECT_FALSE(form.EditDividers->isEnabled());
  EXPECT_EQ(form.EditExample->Text(), "New name001.jpg");

  // Other characters: the box opens, empty gives no divider, a hyphen gives a hyphen.
  QTest::mouseClick(form.CheckBoxDivider, Qt::LeftButton);
  QTest::mouseClick(form.RadioButtonUseOther, Qt::LeftButton);
  EXPECT_TRUE(form.EditDividers->isEnabled());
  // Once enabled, the box must also have the ordinary input background, not keep that of a
  // disabled one.
  EXPECT_EQ(form.EditDividers->palette().color(QPalette::Base),
            QApplication::palette().color(QPalette::Active, QPalette::Base));
  // The other choice is on but its box is still empty, so name and number join directly.
  EXPECT_EQ(form.EditExample->Text(), "New name001.jpg");
  QTest::keyClicks(form.EditDividers, "-");
  EXPECT_EQ(form.EditExample->Text(), "New name-001.jpg");

  // The user's own typing updates the example too.
  form.EditGenericName->setFocus();
  QTest::keyClicks(form.EditGenericName, "s");
  EXPECT_EQ(form.EditExample->Text(), "New names-001.jpg");
}

TEST_F(ChangeItTest, StoredSettingsDriveTheControlsAsTheyLoad) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> stored;
    bool divider, use_other, dividers_enabled;
    int digits;
    const char* example;
  };
  // The third case shows that a stored choice stays checked while its controls are disabled, and
  // the fourth that a width of 7, which has no button, falls back to three digits.
  const Case cases[] = {
      {"no divider", {{"UseDivider", "0"}}, false, false, false, 3, "New name001.jpg"},
      {"other divider",
       {{"UseOther", "1"}, {"Dividers", "_"}, {"Digits", "2"}},
       true,
       true,
       true,
       2,
       "New name_01.jpg"},
      {"other divider switched off",
       {{"UseDivider", "0"}, {"UseOther", "1"}, {"Dividers", "_"}},
       false,
       true,
       false,
       3,
       "New name001.jpg"},
      {"unknown width", {{"Digits", "7"}}, true, false, false, 3, "New name 001.jpg"},
      {"own name, one digit",
       {{"GenericName", "Trip"}, {"Digits", "1"}},
       true,
       false,
       false,
       1,
       "Trip 1.jpg"},
  };
  Batch({"a.jpg"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A registry home for this case alone; otherwise the values stored by one case would still be
    // there in the next.
    testing_support::ScopedUserHome fresh;
    for (const auto& [name, value] : c.stored)
      WriteRegString(HKEY_CURRENT_USER, kSettingsKey, name, value);
    TChangeItForm& form = Open(&TChangeItForm::TabSheetFileNames);
    EXPECT_EQ(form.CheckBoxDivider->Checked(), c.divider);
    EXPECT_EQ(form.RadioButtonUseOther->Checked(), c.use_other);
    EXPECT_EQ(form.RadioButtonUseSpace->isEnabled(), c.divider);
    // Needs both flags: on in the second case, off in the third, where the divider itself is
    // switched off.
    EXPECT_EQ(form.EditDividers->isEnabled(), c.dividers_enabled);
    EXPECT_EQ(form.GetDigits(), c.digits);
    EXPECT_EQ(form.EditExample->Text(), c.example);
  }
}

TEST_F(ChangeItTest, ExampleCountsTakenNamesAndTheFirstFileItself) {
  Batch({"New name 001.jpg", "b.jpg"});
  // Not in the batch and with another extension, yet its number counts as taken.
  testing_support::WriteFile(dir_ / "New name 002.png");
  TChangeItForm& form = Open(&TChangeItForm::TabSheetFileNames);
  // 001 is held by the first file of the batch itself and 002 by the png, so the first free number
  // is 003.
  EXPECT_EQ(form.EditExample->Text(), "New name 003.jpg");
}

TEST_F(ChangeItTest, TypedForbiddenCharactersAreRefusedWithTheMessage) {
  Batch({"a.jpg"});
  RegisterFileTypes();
  TChangeItForm& form = Open(&TChangeItForm::TabSheetFileNames);
  // Each key is judged by itself: x and y go in, the colon between them is dropped and gives one
  // message.
  QTest::keyClicks(form.EditGenericName, "x:y");
  EXPECT_EQ(form.EditGenericName->Text(), "New namexy");
  EXPECT_THAT(messages_, ElementsAre(kRefusal));

  // A click on the tab, not a call, so that the page is entered as the user enters it.
  QTest::mouseClick(form.PageControl->tabBar(), Qt::LeftButton, {},
                    form.PageControl->tabBar()->tabRect(0).center());
  ASSERT_TRUE(form.EditExtension->hasFocus());
  // The slash is refused with a second message, while the dot is added to the "jpg" already in the
  // box.
  QTest::keyClicks(form.EditExtension, "/.");
  EXPECT_EQ(form.EditExtension->Text(), "jpg.");  // a dot is not refused
  EXPECT_THAT(messages_, ElementsAre(kRefusal, kRefusal));
  // Nothing but typing was refused: the dividers take any character.
  form.PageControl->SetActivePage(form.TabSheetFileNames);
  form.EditDividers->SetText(":");
  // The space is still the checked choice, so the colon in the box does not become the divider.
  EXPECT_EQ(form.GetDivider(), " ");
}

TEST_F(ChangeItTest, EnterInTheNameRenamesTheBatchAndStoresTheSettings) {
  Batch({"b.jpg", "a.jpg", "c.txt"});
  // Outside the batch, but it occupies number 1, so the batch starts at 2.
  testing_support::WriteFile(dir_ / "Trip 01.gif");
  TChangeItForm& form = Open(&TChangeItForm::TabSheetFileNames);
  QTest::mouseClick(form.RadioButtonTwoDigits, Qt::LeftButton);
  form.EditGenericName->setFocus();
  form.EditGenericName->selectAll();
  QTest::keyClicks(form.EditGenericName, "Trip");
  EXPECT_EQ(form.EditExample->Text(), "Trip 02.jpg");
  QTest::keyClick(form.EditGenericName, Qt::Key_Return);

  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Accepted);
  // Sorted, the batch is a.jpg, b.jpg, c.txt, which take 02, 03 and 04. One count runs through the
  // whole batch, and each file keeps its own extension.
  EXPECT_THAT(Names(), ElementsAre("Trip 01.gif", "Trip 02.jpg", "Trip 03.jpg", "Trip 04.txt"));
  EXPECT_EQ(Setting("GenericName"), "Trip");
  // The default passed here and in the next check is the opposite of what is expected, so a value
  // that was never stored would fail.
  EXPECT_EQ(ReadRegBool(HKEY_CURRENT_USER, kSettingsKey, "UseDivider", false), true);
  EXPECT_EQ(ReadRegBool(HKEY_CURRENT_USER, kSettingsKey, "UseOther", true), false);
  EXPECT_EQ(Setting("Dividers"), "");
  EXPECT_EQ(ReadDigits(), 2);
}

TEST_F(ChangeItTest, OkWithAnEmptyNameStoresItAndTheCheckedWidth) {
  Batch({"a.jpg"});
  // No button stands for this width, so three digits is checked, and OK stores that in place of
  // the 7.
  WriteRegString(HKEY_CURRENT_USER, kSettingsKey, "Digits", "7");
  TChangeItForm& form = Open(&TChangeItForm::TabSheetFileNames);
  form.EditGenericName->clear();
  QTest::mouseClick(form.ButtonOK, Qt::LeftButton);
  EXPECT_EQ(Setting("GenericName"), "");
  EXPECT_EQ(Setting("Digits"), "3");
  // The registry does hold an empty string; it is the reading that puts the default name in its
  // place.
  EXPECT_EQ(ReadGenericName(), "New name");
  // The rename itself uses the empty name as typed, which leaves the divider and the number: " " +
  // "001".
  EXPECT_THAT(Names(), ElementsAre(" 001.jpg"));
}

// Entering the page again after the name was emptied loads every stored value anew, an unchecked
// "Use other character(s):" as well, which leaves the space as the divider, as the stored value
// means.
TEST_F(ChangeItTest, ReenteringWithAnEmptiedNameReloadsTheStoredDividerChoice) {
  Batch({"a.jpg"});
  TChangeItForm& form = Open(&TChangeItForm::TabSheetFileNames);
  // Changes only the control. Nothing is stored before OK, so the registry still has no choice of
  // other characters.
  QTest::mouseClick(form.RadioButtonUseOther, Qt::LeftButton);
  ASSERT_TRUE(form.EditDividers->isEnabled());
  form.EditGenericName->clear();
  QTabBar* tabs = form.PageControl->tabBar();
  // The name page has to be left and entered again, here by way of the third tab, because the
  // loading happens on entry.
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
  ASSERT_EQ(form.PageControl->ActivePage(), form.TabSheetFileNames);
  EXPECT_EQ(form.EditGenericName->Text(), "New name");
  EXPECT_FALSE(form.RadioButtonUseOther->Checked());
  EXPECT_TRUE(form.RadioButtonUseSpace->Checked());
  EXPECT_FALSE(form.EditDividers->isEnabled());
  QTest::mouseClick(form.ButtonOK, Qt::LeftButton);
  // Asked with true as the default, so only a stored false passes.
  EXPECT_EQ(ReadRegBool(HKEY_CURRENT_USER, kSettingsKey, "UseOther", true), false);
  EXPECT_THAT(Names(), ElementsAre("New name 001.jpg"));
}

TEST_F(ChangeItTest, OkOnTheAboutPageAndCancelChangeNothing) {
  Batch({"a.jpg"});
  // Both rounds use the same file, which must still have its name after each of them.
  for (const bool about : {true, false}) {
    TChangeItForm& form = Open(&TChangeItForm::TabSheetFileNames);
    if (about) {
      QTest::mouseClick(form.PageControl->tabBar(), Qt::LeftButton, {},
                        form.PageControl->tabBar()->tabRect(2).center());
      EXPECT_EQ(form.PageControl->ActivePage(), form.TabSheetAbout);
      QTest::mouseClick(form.ButtonOK, Qt::LeftButton);
    } else {
      QTest::mouseClick(form.ButtonCancel, Qt::LeftButton);
    }
    EXPECT_FALSE(form.isVisible());
    // Even the settings are left alone: the value is absent, not merely empty.
    EXPECT_EQ(Setting("GenericName"), "<missing>");
    EXPECT_THAT(Names(), ElementsAre("a.jpg"));
  }
}

TEST_F(ChangeItTest, FileTypePageListsDescribedTypesAndFollowsTheBox) {
  // The upper-case extension shows that the type is found without regard to case.
  Batch({"report.TXT"});
  RegisterFileTypes();
  TChangeItForm& form = Open(&TChangeItForm::TabSheetFileType);
  EXPECT_EQ(form.windowTitle(), "Quillon: Change extensions");
  // Rows are in order of caption, not of extension. The middle description is not valid UTF-8, so
  // only its readable end is compared.
  EXPECT_THAT(Rows(form), ElementsAre("Bitmap Image (*.bmp)", HasSubstr("list (*.latin1)"),
                                      "Text Document (*.txt)"));
  EXPECT_TRUE(form.EditExtension->hasFocus());
  // The box takes the extension as the file has it, while the row selected is that of the
  // lower-case type.
  EXPECT_EQ(form.EditExtension->Text(), "TXT");
  EXPECT_EQ(SelectedRowText(form), "Text Document (*.txt)");
  // Remembered to compare with the icon shown once the extension is unknown.
  const std::string text_icon = graphics::IconName(form.ImageIcon->Picture()->Icon()->Handle());
  EXPECT_FALSE(text_icon.empty());

  // A letter that matches no type deselects every row and shows the unknown type's icon.
  QTest::keyClicks(form.EditExtension, "q");
  // The box now holds "TXTq".
  EXPECT_EQ(SelectedRowText(form), "");
  const std::string unknown_icon = graphics::IconName(form.ImageIcon->Picture()->Icon()->Handle());
  EXPECT_NE(unknown_icon, text_icon);

  // Picking a row fills the box.
  auto* list = form.ListViewFileTypes;
  // The viewport is what receives the mouse in an item view, and the row's rectangle is in its
  // coordinates. Row 0 is the bitmap type, row 2 the text type.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->topLevelItem(0)).center());
  EXPECT_EQ(form.EditExtension->Text(), "bmp");
  EXPECT_EQ(SelectedRowText(form), "Bitmap Image (*.bmp)");
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->topLevelItem(2)).center());
  // The row gives the registered lower-case form, not the "TXT" the box began with.
  EXPECT_EQ(form.EditExtension->Text(), "txt");
  EXPECT_EQ(SelectedRowText(form), "Text Document (*.txt)");

  // Enter in the box changes the batch's extension.
  QTest::keyClick(form.EditExtension, Qt::Key_Return);
  // The names differ only in case, and the file must still be renamed.
  EXPECT_THAT(Names(), ElementsAre("report.txt"));
}

TEST_F(ChangeItTest, TheWalkPassesOverTheStarAndStopsAtTheFirstOtherName) {
  Batch({"a.txt"});
  RegisterFileTypes();
  // The hyphen comes just before the dot in ASCII and the star before both, so the walk meets "*",
  // passes over it, and ends at this key before it reaches an extension.
  Register("-stop", "");  // sorts before every extension
  TChangeItForm& form = Open(&TChangeItForm::TabSheetFileType);
  EXPECT_THAT(Rows(form), IsEmpty());
  EXPECT_EQ(form.EditExtension->Text(), "txt");  // the box works without the list
  QTest::keyClick(form.EditExtension, Qt::Key_Return);
  // The new extension equals the old one, and the file must come through with its name unchanged.
  EXPECT_THAT(Names(), ElementsAre("a.txt"));
}

TEST_F(ChangeItTest, ListIsFilledOnceAndTheTypedExtensionSurvives) {
  Batch({"README"});
  RegisterFileTypes();
  TChangeItForm& form = Open(&TChangeItForm::TabSheetFileNames);
  // The first file has no extension, so the example ends with the number.
  EXPECT_EQ(form.EditExample->Text(), "New name 001");
  QTest::mouseClick(form.PageControl->tabBar(), Qt::LeftButton, {},
                    form.PageControl->tabBar()->tabRect(0).center());
  // The dialog opened on the other page, so this entry is the first and fills the list.
  EXPECT_EQ(Rows(form).size(), 3u);
  EXPECT_EQ(form.EditExtension->Text(), "");  // no extension: nothing selected
  EXPECT_EQ(SelectedRowText(form), "");
  QTest::keyClicks(form.EditExtension, "bmp");
  EXPECT_EQ(SelectedRowText(form), "Bitmap Image (*.bmp)");

  // Registered after the list was filled: a second filling would show a fourth row.
  Register(".new", "txtfile");
  // Leaves the page and comes back to it.
  for (int tab : {1, 0}) {
    QTest::mouseClick(form.PageControl->tabBar(), Qt::LeftButton, {},
                      form.PageControl->tabBar()->tabRect(tab).center());
  }
  EXPECT_EQ(Rows(form).size(), 3u);
  // Entering again must not set the box back to the empty extension of README.
  EXPECT_EQ(form.EditExtension->Text(), "bmp");
}

TEST_F(ChangeItTest, NameWithoutFolderStillOpensBothPages) {
  // Set directly instead of through Batch, because Batch puts the folder before each name.
  FileList = std::make_unique<vcl::TStringList>(vcl::TStringList{"photo"});
  TChangeItForm& form = Open(&TChangeItForm::TabSheetFileNames);
  EXPECT_EQ(form.EditExample->Text(), "New name 001");
  form.PageControl->SetActivePage(form.TabSheetFileType);
  // Called directly, the handler must cope with a path that has neither a folder nor an extension.
  form.TabSheetFileTypeEnter(form.TabSheetFileType);
  EXPECT_EQ(form.EditExtension->Text(), "");
}

TEST_F(ChangeItTest, DesktopFileTypesFillTheList) {
  // Turns back on what SetUp turned off; TearDown leaves it on in any case.
  registry::ShowDesktopFileTypes(true);
  Batch({"notes.txt"});
  TChangeItForm& form = Open(&TChangeItForm::TabSheetFileType);
  // Only a lower bound, since the number of types depends on the desktop the test runs on.
  EXPECT_GT(Rows(form).size(), 50u);
  EXPECT_THAT(SelectedRowText(form), HasSubstr("(*.txt)"));
}

TEST_F(ChangeItTest, AStoredValueOfTheWrongTypeShowsTheErrorBoxAndOkMendsIt) {
  Batch({"a.jpg"});
  const DWORD three = 3;
  HKEY key = nullptr;
  // Written through the registry API itself, because the value has to be a DWORD where the dialog
  // reads a string.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, "Digits", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&three), sizeof three);
  RegCloseKey(key);
  // Sends the exception to the message box, where the recorder picks up its text. The handler is
  // global, so the previous one is put back at the end.
  const auto previous = vcl::SetExceptionHandler(vcl::ShowException);

  TChangeItForm& form = Open(&TChangeItForm::TabSheetFileNames);
  EXPECT_THAT(messages_, ElementsAre("Invalid data type for 'Digits'"));
  // The failed reading must leave the dialog open and usable.
  EXPECT_TRUE(form.isVisible());
  // Accepting stores the digits afresh as a string in place of the DWORD, which is why ReadDigits
  // gives 3 below.
  QTest::keyClick(form.EditGenericName, Qt::Key_Return);
  EXPECT_THAT(Names(), ElementsAre("New name 001.jpg"));
  EXPECT_EQ(ReadDigits(), 3);
  vcl::SetExceptionHandler(previous);
}

TEST_F(ChangeItTest, RunsUnseenForTheRenameToTheLastUsedName) {
  Batch({"b.png", "a.png"});
  WriteRegString(HKEY_CURRENT_USER, kSettingsKey, "GenericName", "Scan");
  WriteRegString(HKEY_CURRENT_USER, kSettingsKey, "Digits", "2");
  // A local form that is never shown; the handlers are called in the order a user's actions would
  // set them off.
  TChangeItForm form;
  form.PageControl->SetActivePage(form.TabSheetFileNames);
  // Loads the stored divider and digits into the controls, which the rename reads. Without it the
  // stored width of 2 would not be sure to be used.
  form.TabSheetFileNamesEnter(nullptr);
  form.EditGenericName->SetText(ReadGenericName());
  form.ButtonOKClick(nullptr);
  EXPECT_FALSE(form.isVisible());
  // Sorted, a.png comes first and takes 01.
  EXPECT_THAT(Names(), ElementsAre("Scan 01.png", "Scan 02.png"));
}

TEST_F(ChangeItTest, LinkLabelsOpenMailAndWebAndTurnPurple) {
  Batch({"a.jpg"});
  // Takes the place of the system's opening of links and keeps each address, so no mail program or
  // browser starts.
  testing_support::RecordingLauncher launcher;
  TChangeItForm& form = Open(&TChangeItForm::TabSheetFileNames);
  QTest::mouseClick(form.PageControl->tabBar(), Qt::LeftButton, {},
                    form.PageControl->tabBar()->tabRect(2).center());
  // Each hint is the link's target, what a click opens.
  const std::pair<vcl::TLabel*, std::string> links[] = {
      {form.LabelQuillonEmail, "mailto:" + form.LabelQuillonEmail->Caption()},
      {form.LabelInfoEmail, "mailto:" + form.LabelInfoEmail->Caption()},
      {form.LabelWWW, form.LabelWWW->Caption()},
  };
  // The two mail labels get "mailto:" before their caption; the web label's caption is the address
  // as it stands.
  for (const auto& [label, target] : links) {
    EXPECT_EQ(label->toolTip().toStdString(), target);
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(label->font().underline() && label->font().bold());
    QTest::mouseClick(label, Qt::LeftButton);
    // The label changes to the purple of a visited link after its own click.
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(128, 0, 128));
  }
  // One entry for each click, in the order clicked: a link opened twice would fail here.
  EXPECT_THAT(launcher.urls, ElementsAre(links[0].second, links[1].second, links[2].second));
  // This page shows the bare title, while the other two add what they do after a colon.
  EXPECT_EQ(form.windowTitle(), "Quillon");
}

}  // namespace
