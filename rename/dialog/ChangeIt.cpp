/*
 * Builds the rename dialog, keeps its pages in step with what the user enters, and starts the
 * batch operation on OK. The constructor creates the pages and buttons first and connects the
 * handlers after that, so the initial checks and the first page choice reach no handler of the
 * form. Entering a page fills it from FileList, the stored settings or the registry, but leaves
 * alone what is already filled in. Edits then flow on to the example name, or to the selected file
 * type and its icon. OK hides the dialog and hands FileList and the values of the active page to
 * the rename engine.
 */
#include "rename/dialog/ChangeIt.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "platform/files/FileQuery.h"
#include "platform/files/Paths.h"
#include "platform/system/HandleException.h"
#include "platform/text/Utf8.h"
#include "platform/vcl/Registry.h"
#include "platform/vcl_forms/Dialogs.h"
#include "platform/vcl_forms/Graphics.h"
#include "rename/dialog/Procs.h"
#include "rename/engine/Brindlework_ShellRoutines.h"
#include "rename/engine/Settings.h"

// Starts as an empty list rather than null, because ButtonOKClick dereferences it without a test.
std::unique_ptr<vcl::TStringList> FileList = std::make_unique<vcl::TStringList>();
// Set by the constructor, by showEvent and by ButtonOKClick; null before the first dialog and
// after the current one is destroyed.
TChangeItForm* ChangeItForm = nullptr;

namespace {

// At 96 dots per inch, 14 points are 14 * 96 / 72 = 18.67 pixels, rounded to 19.
constexpr int kTitleHeight = -19;  // 14 points
constexpr int kListWidth = 340;
constexpr int kListHeight = 190;

// These texts are both caption and link: LinkTarget derives the target from the caption, so each
// needs an "@" or "www" to open anything.
constexpr const char* kQuillonEmail = "quillon@brindlework.example";
constexpr const char* kInfoEmail = "info@brindlework.example";
constexpr const char* kHomepage = "http://www.brindlework.example";

// The characters a file name cannot hold, in the order the refusal lists them.
constexpr std::u32string_view kForbidden = U"\\/:*?\"<>|";

// Refuses a typed character that a file name cannot hold, with the message that names them all.
void FilterFileNameKey(char32_t& Key) {
  if (kForbidden.find(Key) == std::u32string_view::npos) return;
  // Key is a reference, so the zero reaches the control in place of the character. It is set
  // before the message box opens.
  Key = 0;
  vcl::ShowMessage("A filename cannot contain any of the following characters:\r\t\t\\/:*?\"<>|");
}

// Gives a copy, or an empty string when there is no list or no file; callers take that as nothing
// to show.
std::string FirstFile() {
  return FileList && FileList->Count() > 0 ? std::string((*FileList)[0]) : std::string();
}

// Whether the open key's unnamed value is text. A value of another type counts as missing, where
// reading it would raise an error and leave the list half filled.
bool IsText(vcl::TRegistry& key) {
  // The empty name stands for the key's unnamed value. The key must be open already.
  const auto type = key.GetDataType("");
  return type == vcl::rdString || type == vcl::rdExpandString;
}

// The picture of the About page: a quill over a sheet, drawn so that it needs no image file.
QPixmap AboutPicture(int size) {
  // Coordinates and pen widths are fractions of the size, so one drawing serves both the 64 and
  // the 32 pixel picture.
  QPixmap pixmap(size, size);
  // A new pixmap has undefined content, so it must be filled before anything is painted on it.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  p.setPen(QPen(QColor(90, 90, 90), s / 32));
  p.setBrush(QColor(250, 250, 245));
  p.drawRoundedRect(QRectF(s * 0.15, s * 0.10, s * 0.58, s * 0.80), s * 0.05, s * 0.05);
  p.setPen(QPen(QColor(160, 160, 160), s / 40));
  // Five text lines at 0.28, 0.39, 0.50, 0.61 and 0.72 of the height, inside a sheet that runs
  // from 0.10 to 0.90.
  for (int i = 0; i < 5; ++i) {
    const qreal y = s * (0.28 + 0.11 * i);
    p.drawLine(QPointF(s * 0.24, y), QPointF(s * 0.60, y));
  }
  QPainterPath quill;
  // Two curves between the same end points, out to the top right and back, close the outline so
  // that the brush can fill it.
  quill.moveTo(s * 0.40, s * 0.78);
  quill.cubicTo(s * 0.55, s * 0.45, s * 0.80, s * 0.20, s * 0.92, s * 0.06);
  quill.cubicTo(s * 0.86, s * 0.35, s * 0.66, s * 0.60, s * 0.40, s * 0.78);
  p.setPen(QPen(QColor(20, 60, 120), s / 48));
  p.setBrush(QColor(60, 120, 200));
  p.drawPath(quill);
  return pixmap;
}

// The hint shows where the link leads. The blue lasts until OpenLinkLabel turns the label purple.
vcl::TLabel* LinkLabel(const char* caption, QWidget* parent) {
  auto* label = new vcl::TLabel(QString::fromLatin1(caption), parent);
  label->setCursor(Qt::PointingHandCursor);
  label->SetHint(LinkTarget(caption));
  vcl::SetFontColor(label, vcl::TColor::clBlue);
  return label;
}

void StyleLinkFont(vcl::TLabel* label) {
  QFont font = vcl::FormFont("Tahoma", vcl::kFormFontHeight, true);
  font.setUnderline(true);
  label->setFont(font);
}

}  // namespace

// Sets up the whole form in an order that matters: controls first, then the active page, then the
// handlers, and FormCreate last, since it corrects a column width set while the page was built.
TChangeItForm::TChangeItForm(QWidget* owner) : vcl::TCustomForm(owner) {
  // The routines of Procs act on the dialog that was created last, as the class library's
  // form creation assigns the global before the form's own creation handler runs.
  ChangeItForm = this;
  setWindowTitle("Quillon");
  SetBorderStyle(vcl::TFormBorderStyle::bsDialog);
  SetPosition(vcl::TPosition::poScreenCenter);

  PageControl = new vcl::TPageControl(this);
  TabSheetFileType = new vcl::TTabSheet(PageControl, "File type");
  TabSheetFileNames = new vcl::TTabSheet(PageControl, "File names");
  TabSheetAbout = new vcl::TTabSheet(PageControl, "About...");
  BuildFileTypePage();
  BuildFileNamesPage();
  BuildAboutPage();

  ButtonOK = new QPushButton("OK", this);
  ButtonCancel = new QPushButton("Cancel", this);
  ButtonOK->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ButtonOK);
  buttons->addWidget(ButtonCancel);
  auto* frame = new QVBoxLayout(this);
  frame->addWidget(PageControl);
  frame->addLayout(buttons);
  // Ties the dialog to the size its layout asks for, so the user cannot resize it.
  frame->setSizeConstraint(QLayout::SetFixedSize);

  PageControl->SetActivePage(TabSheetFileType);
  ConnectHandlers();
  FormCreate(this);
}

// Clears the global only while it points here, so destroying an older dialog does not take a newer
// one away from Procs. The controls need no delete: Qt destroys child widgets with their parent.
TChangeItForm::~TChangeItForm() {
  if (ChangeItForm == this) ChangeItForm = nullptr;
}

void TChangeItForm::BuildFileTypePage() {
  Label1 = new vcl::TLabel("New extension:", TabSheetFileType);
  EditExtension = new vcl::TEdit(TabSheetFileType);
  ImageIcon = new vcl::TImage(TabSheetFileType);
  ImageIcon->setFixedSize(32, 32);
  Label2 = new vcl::TLabel("Registered file types:", TabSheetFileType);
  ListViewFileTypes = new vcl::TListView(TabSheetFileType);
  ListViewFileTypes->setFixedSize(kListWidth, kListHeight);
  // The design width of the only column: the whole inside of the list.
  ListViewFileTypes->SetColumnWidth(kListWidth - 2 * ListViewFileTypes->frameWidth());
  Label1->setBuddy(EditExtension);
  Label2->setBuddy(ListViewFileTypes);

  auto* grid = new QGridLayout(TabSheetFileType);
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(EditExtension, 1, 0);
  // Spans rows 0 and 1, beside both the label and the edit field.
  grid->addWidget(ImageIcon, 0, 1, 2, 1, Qt::AlignRight | Qt::AlignTop);
  grid->addWidget(Label2, 2, 0, 1, 2);
  grid->addWidget(ListViewFileTypes, 3, 0, 1, 2);
  // Row 4 is empty; it takes up spare height so that the rows above stay together at the top.
  grid->setRowStretch(4, 1);
}

void TChangeItForm::BuildFileNamesPage() {
  Label3 = new vcl::TLabel("Generic name:", TabSheetFileNames);
  EditGenericName = new vcl::TEdit(TabSheetFileNames);
  Label3->setBuddy(EditGenericName);

  RadioGroup = new QGroupBox("Counter format", TabSheetFileNames);
  // Qt makes radio buttons under one parent exclude each other. The divider pair and the four
  // counter widths therefore sit on panels of their own; on a shared one, choosing a width would
  // uncheck the divider choice.
  PanelDivider = new QWidget(RadioGroup);
  CheckBoxDivider =
      new vcl::TCheckBox("Put a divider between generic name and counter", PanelDivider);
  RadioButtonUseSpace = new vcl::TRadioButton("Use space character", PanelDivider);
  RadioButtonUseOther = new vcl::TRadioButton("Use other character(s):", PanelDivider);
  EditDividers = new vcl::TEdit(PanelDivider);
  CheckBoxDivider->SetChecked(true);
  RadioButtonUseSpace->SetChecked(true);
  auto* divider = new QGridLayout(PanelDivider);
  divider->setContentsMargins(0, 0, 0, 0);
  divider->addWidget(CheckBoxDivider, 0, 0, 1, 2);
  divider->addWidget(RadioButtonUseSpace, 1, 0, 1, 2);
  divider->addWidget(RadioButtonUseOther, 2, 0);
  divider->addWidget(EditDividers, 2, 1);
  divider->setColumnMinimumWidth(0, 20);

  PanelCounter = new QWidget(RadioGroup);
  RadioButtonOneDigit = new vcl::TRadioButton("1, 2, 3, ...", PanelCounter);
  RadioButtonTwoDigits = new vcl::TRadioButton("01, 02, 03, ...", PanelCounter);
  RadioButtonThreeDigits = new vcl::TRadioButton("001, 002, 003, ...", PanelCounter);
  RadioButtonFourDigits = new vcl::TRadioButton("0001, 0002, 0003, ...", PanelCounter);
  // Remains the choice when the stored width is not 1 to 4, see TabSheetFileNamesEnter.
  RadioButtonThreeDigits->SetChecked(true);
  auto* counter = new QGridLayout(PanelCounter);
  counter->setContentsMargins(0, 0, 0, 0);
  counter->addWidget(RadioButtonOneDigit, 0, 0);
  counter->addWidget(RadioButtonTwoDigits, 0, 1);
  counter->addWidget(RadioButtonThreeDigits, 1, 0);
  counter->addWidget(RadioButtonFourDigits, 1, 1);

  auto* group = new QVBoxLayout(RadioGroup);
  group->addWidget(PanelDivider);
  group->addSpacing(6);
  group->addWidget(PanelCounter);

  Label4 = new vcl::TLabel("Example:", TabSheetFileNames);
  EditExample = new vcl::TEdit(TabSheetFileNames);
  EditExample->setReadOnly(true);
  Label4->setBuddy(EditExample);

  auto* page = new QVBoxLayout(TabSheetFileNames);
  page->addWidget(Label3);
  page->addWidget(EditGenericName);
  page->addWidget(RadioGroup);
  page->addWidget(Label4);
  page->addWidget(EditExample);
  page->addStretch();
}

void TChangeItForm::BuildAboutPage() {
  auto* picture = new QLabel(TabSheetAbout);
  picture->setPixmap(AboutPicture(64));
  LabelQuillon = new vcl::TLabel("Quillon", TabSheetAbout);
  LabelQuillon->setFont(vcl::FormFont("Tahoma", kTitleHeight, true));
  auto* version = new vcl::TLabel("Version 1.1", TabSheetAbout);
  auto* maker = new vcl::TLabel("Made by Brindlework", TabSheetAbout);
  auto* feedback = new vcl::TLabel("Comments and feedback can be sent to:", TabSheetAbout);
  LabelQuillonEmail = LinkLabel(kQuillonEmail, TabSheetAbout);
  auto* contact = new vcl::TLabel("Contact Brindlework at:", TabSheetAbout);
  LabelInfoEmail = LinkLabel(kInfoEmail, TabSheetAbout);
  auto* visit = new vcl::TLabel("Or visit our homepage (with more software!):", TabSheetAbout);
  LabelWWW = LinkLabel(kHomepage, TabSheetAbout);
  // Goes over the labels once more because LinkLabel sets cursor, hint and colour but no font.
  for (auto* link : {LabelQuillonEmail, LabelInfoEmail, LabelWWW}) StyleLinkFont(link);
  auto* icon = new QLabel(TabSheetAbout);
  icon->setPixmap(AboutPicture(32));
  MemoAbout = new QPlainTextEdit(TabSheetAbout);
  MemoAbout->setReadOnly(true);
  MemoAbout->setPlainText(
      "Brindlework makes small tools for everyday work with files: they do one job, stay out of "
      "the way and never lose a file.");
  MemoAbout->setFixedHeight(56);

  auto* title = new QVBoxLayout;
  title->addWidget(LabelQuillon);
  title->addWidget(version);
  title->addWidget(maker);
  auto* head = new QHBoxLayout;
  head->addWidget(picture);
  head->addLayout(title, 1);
  auto* page = new QVBoxLayout(TabSheetAbout);
  page->addLayout(head);
  for (QWidget* w : std::initializer_list<QWidget*>{feedback, LabelQuillonEmail, contact,
                                                    LabelInfoEmail, visit, LabelWWW})
    page->addWidget(w);
  auto* foot = new QHBoxLayout;
  foot->addWidget(icon, 0, Qt::AlignTop);
  foot->addWidget(MemoAbout, 1);
  page->addLayout(foot);
  page->addStretch();
}

// Connects each control to its handler. The callables capture this, which holds as long as they
// are kept in the form's own controls.
void TChangeItForm::ConnectHandlers() {
  using namespace std::placeholders;
  // Adapts a handler that takes just the sender. Handlers with a key or a row as well have another
  // signature and get a lambda each.
  const auto bind = [this](void (TChangeItForm::*handler)(QObject*)) {
    return [this, handler](QObject* sender) { (this->*handler)(sender); };
  };
  PageControl->OnChange = bind(&TChangeItForm::PageControlChange);
  TabSheetFileType->OnEnter = bind(&TChangeItForm::TabSheetFileTypeEnter);
  TabSheetFileNames->OnEnter = bind(&TChangeItForm::TabSheetFileNamesEnter);
  TabSheetAbout->OnEnter = bind(&TChangeItForm::TabSheetAboutEnter);
  // These are plain Qt buttons, whose clicked signal passes no sender, so the button is named here
  // and the call goes through vcl::RunHandler.
  connect(ButtonOK, &QPushButton::clicked, this,
          [this] { vcl::RunHandler([this] { ButtonOKClick(ButtonOK); }); });
  connect(ButtonCancel, &QPushButton::clicked, this,
          [this] { vcl::RunHandler([this] { ButtonCancelClick(ButtonCancel); }); });
  // The key is passed on by reference, or the filter could not take the character back.
  EditGenericName->OnKeyPress = [this](QObject* s, char32_t& k) { EditGenericNameKeyPress(s, k); };
  EditGenericName->OnChange = bind(&TChangeItForm::EditGenericNameChange);
  CheckBoxDivider->OnClick = bind(&TChangeItForm::CheckBoxDividerClick);
  RadioButtonUseSpace->OnClick = bind(&TChangeItForm::RadioButtonUseSpaceClick);
  RadioButtonUseOther->OnClick = bind(&TChangeItForm::RadioButtonUseOtherClick);
  EditDividers->OnChange = bind(&TChangeItForm::EditDividersChange);
  RadioButtonOneDigit->OnClick = bind(&TChangeItForm::RadioButtonOneDigitClick);
  RadioButtonTwoDigits->OnClick = bind(&TChangeItForm::RadioButtonTwoDigitsClick);
  RadioButtonThreeDigits->OnClick = bind(&TChangeItForm::RadioButtonThreeDigitsClick);
  RadioButtonFourDigits->OnClick = bind(&TChangeItForm::RadioButtonFourDigitsClick);
  for (auto* link : {LabelQuillonEmail, LabelInfoEmail, LabelWWW})
    link->OnClick = bind(&TChangeItForm::LabelInternetClick);
  EditExtension->OnChange = bind(&TChangeItForm::EditExtensionChange);
  EditExtension->OnKeyPress = [this](QObject* s, char32_t& k) { EditExtensionKeyPress(s, k); };
  ListViewFileTypes->OnChange = [this](QObject* s, int row) { ListViewFileTypesChange(s, row); };
}

void TChangeItForm::showEvent(QShowEvent* event) {
  vcl::TCustomForm::showEvent(event);
  // Spontaneous events come from the window system, for example when a minimized window is
  // restored. They must not enter the page again.
  if (event->spontaneous()) return;
  // Another dialog may have been created since this one; the routines of Procs have to act on the
  // one being shown.
  ChangeItForm = this;
  // Showing the dialog enters its active page.
  PageControl->FocusActivePage();
}

// Leaves room for a vertical scroll bar beside the column: with a frame of 1 and a bar of 17
// pixels, 340 - 2 - 17 = 321 remain.
void TChangeItForm::FormCreate(QObject*) {
  // Without Tahoma the title and the links are in the form's font: FormFont falls back to it.
  ListViewFileTypes->SetColumnWidth(ListViewFileTypes->ColumnWidth() -
                                    GetSystemMetrics(SM_CXVSCROLL));
}

// Makes the same empty-list test as TabSheetFileTypeEnter, so whichever runs first reads the
// registry and the other finds the rows in place. A list that stayed empty is tried again.
void TChangeItForm::PageControlChange(QObject*) {
  if (PageControl->ActivePage() == TabSheetFileType && ListViewFileTypes->Count() == 0)
    FillFileTypes();
}

void TChangeItForm::TabSheetFileTypeEnter(QObject*) {
  setWindowTitle("Quillon: Change extensions");
  // The list is filled before the extension is set, so that EditExtensionChange has rows to
  // search.
  if (ListViewFileTypes->Count() == 0) FillFileTypes();
  // An extension already entered survives a visit to another page.
  if (EditExtension->Text().empty()) {
    // The part of the first file's name after its last dot.
    const std::string first = FirstFile();
    const std::string_view extension = files::ExtensionPart(first);
    // Drops the dot: ".jpg" gives "jpg". For a name without extension the start must be 0, since
    // substr(1) on an empty view throws.
    EditExtension->SetText(std::string(extension.substr(extension.empty() ? 0 : 1)));
  }
  EditExtension->setFocus();
}

void TChangeItForm::TabSheetFileNamesEnter(QObject*) {
  setWindowTitle("Quillon: Rename files");
  UpdateDividerControls();
  // An empty name is the sign to load the settings: on the first visit, and again if the user
  // cleared the field. Otherwise the choices on the page stay as they are.
  if (EditGenericName->Text().empty()) {
    EditGenericName->SetText(ReadGenericName());
    CheckBoxDivider->SetChecked(settings::kUseDivider.Read());
    // Unchecking one button of the pair checks neither; the stored false means the space.
    (settings::kUseOther.Read() ? RadioButtonUseOther : RadioButtonUseSpace)->SetChecked(true);
    EditDividers->SetText(settings::kDividers.Read());
    switch (settings::kDigits.Read()) {
      case 1:
        RadioButtonOneDigit->SetChecked(true);
        break;
      case 2:
        RadioButtonTwoDigits->SetChecked(true);
        break;
      case 3:
        RadioButtonThreeDigits->SetChecked(true);
        break;
      case 4:
        RadioButtonFourDigits->SetChecked(true);
        break;
      default:
        break;  // the width checked before stays
    }
  }
  // Called directly, because EditGenericNameChange passes over text that is not marked as
  // modified.
  UpdateExample();
}

void TChangeItForm::TabSheetAboutEnter(QObject*) { setWindowTitle("Quillon"); }

// Runs the operation of the active page and then closes the dialog as accepted. On the About page
// there is nothing to run, and OK just closes.
void TChangeItForm::ButtonOKClick(QObject*) {
  // SaveDialogSettings reads the controls through this global, so it must point to the dialog
  // whose button was pressed.
  ChangeItForm = this;
  // Takes the dialog off the screen before the work on the files starts.
  hide();
  if (PageControl->ActivePage() == TabSheetFileType) {
    ChangeExtensions(*FileList, EditExtension->Text());
  } else if (PageControl->ActivePage() == TabSheetFileNames) {
    // Saved before the rename, so the choices are kept even if the rename ends in an exception.
    SaveDialogSettings();
    RenameFiles(*FileList, EditGenericName->Text(), GetDivider(), GetDigits());
  }
  accept();
}

void TChangeItForm::ButtonCancelClick(QObject*) { reject(); }

void TChangeItForm::EditGenericNameKeyPress(QObject*, char32_t& Key) { FilterFileNameKey(Key); }

void TChangeItForm::EditGenericNameChange(QObject*) {
  if (EditGenericName->Modified()) UpdateExample();
}

// This click and the two below can change which divider controls are usable, so the enabled states
// are brought up to date along with the example.
void TChangeItForm::CheckBoxDividerClick(QObject*) {
  UpdateDividerControls();
  UpdateExample();
}

void TChangeItForm::RadioButtonUseSpaceClick(QObject*) {
  UpdateDividerControls();
  UpdateExample();
}

void TChangeItForm::RadioButtonUseOtherClick(QObject*) {
  UpdateDividerControls();
  UpdateExample();
}

// This change and the four width clicks below affect no other control, so only the example is
// refreshed.
void TChangeItForm::EditDividersChange(QObject*) { UpdateExample(); }
void TChangeItForm::RadioButtonOneDigitClick(QObject*) { UpdateExample(); }
void TChangeItForm::RadioButtonTwoDigitsClick(QObject*) { UpdateExample(); }
void TChangeItForm::RadioButtonThreeDigitsClick(QObject*) { UpdateExample(); }
void TChangeItForm::RadioButtonFourDigitsClick(QObject*) { UpdateExample(); }

void TChangeItForm::LabelInternetClick(QObject* Sender) {
  // The cast is unchecked: connect this handler to vcl::TLabel senders only, as ConnectHandlers
  // does with the three links.
  OpenLinkLabel(static_cast<vcl::TLabel*>(Sender));
}

// The check box wins over the pair below it: unchecked, the result is empty whatever EditDividers
// holds.
std::string TChangeItForm::GetDivider() const {
  if (!CheckBoxDivider->Checked()) return "";
  if (RadioButtonUseSpace->Checked()) return " ";
  return EditDividers->Text();
}

int TChangeItForm::GetDigits() const {
  if (RadioButtonOneDigit->Checked()) return 1;
  if (RadioButtonTwoDigits->Checked()) return 2;
  if (RadioButtonThreeDigits->Checked()) return 3;
  // Also the answer if no button is checked, a case in which SaveDialogSettings writes no width at
  // all.
  return 4;
}

// Shows the name the first file would get. It asks FindFreeName with the same generic name,
// divider and width that OK passes to RenameFiles; without a file the example is blank.
void TChangeItForm::UpdateExample() {
  // Handlers run while the page is built, before every control exists.
  if (!EditExample) return;
  const std::string first = FirstFile();
  if (first.empty()) {
    EditExample->SetText("");
    return;
  }
  // Each preview counts from 1 again, whatever the last one arrived at.
  int counter = 1;
  const std::string name = FindFreeName(first, EditGenericName->Text(), counter, GetDigits(),
                                        GetDivider(), vcl::TStringList{});
  EditExample->SetText(std::string(files::NamePart(name)));
}

// Lists the registered extensions by description, in two lookups: the key ".txt" may name the type
// "txtfile", whose own key may hold "Text Document", which gives the row "Text Document (*.txt)".
void TChangeItForm::FillFileTypes() {
  const registry::ReadSnapshot snapshot;  // thousands of reads: one transaction, not one each
  vcl::TRegistry registry;
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  // If the key opens neither way, the list is left as it was.
  if (!registry.OpenKey("Software\\Classes", false) &&
      !registry.OpenKeyReadOnly("Software\\Classes"))
    return;
  std::vector<std::string> keys;
  registry.GetKeyNames(keys);
  vcl::TStringList names;
  names.Reserve(keys.size());
  for (const std::string& key : keys) names.Add(key);
  // The loop below relies on this order: names with a leading dot stand together, and the first
  // other name after them ends the loop.
  names.Sort();

  ListViewFileTypes->Clear();
  ListViewFileTypes->BeginUpdate();
  vcl::TRegistry reader;
  reader.SetRootKey(HKEY_LOCAL_MACHINE);
  reader.SetAccess(KEY_READ);
  for (const std::string_view entry : names) {
    const std::string name(entry);
    if (name == "*") continue;
    if (name.empty() || name[0] != '.') break;
    // Serves as a key name in the second lookup, where it normally opens nothing, so an extension
    // without a type gets no row.
    std::string type = "not existing";
    if (reader.OpenKey("Software\\Classes\\" + name, false)) {
      if (IsText(reader)) type = reader.ReadString("");
      // Closed before the next OpenKey, whose path is given from the root key.
      reader.CloseKey();
    }
    std::string description;
    if (reader.OpenKey("Software\\Classes\\" + type, false)) {
      if (IsText(reader)) description = reader.ReadString("");
      reader.CloseKey();
    }
    // ExtensionFromTypeText takes the extension back out of this caption, so the two must agree on
    // the "(*.ext)" form.
    if (!description.empty()) ListViewFileTypes->Add(description + " (*" + name + ")");
  }
  ListViewFileTypes->EndUpdate();
  // The rows were added in order of extension; this puts them in order of caption.
  ListViewFileTypes->AlphaSort();
}

// Selects the row whose extension matches the typed one, ignoring case, so "JPG" finds "(*.jpg)".
// Without a match each row ends up unselected.
void TChangeItForm::EditExtensionChange(QObject*) {
  const std::string wanted = text::ToLower(EditExtension->Text());
  // Detached while rows are selected, or ListViewFileTypesChange could write to the edit field and
  // start this handler again.
  auto handler = std::move(ListViewFileTypes->OnChange);
  // Needed after the move, which does not promise to leave the source empty.
  ListViewFileTypes->OnChange = nullptr;
  for (int row = 0; row < ListViewFileTypes->Count(); ++row) {
    if (text::ToLower(ExtensionFromTypeText(ListViewFileTypes->Caption(row))) == wanted) {
      ListViewFileTypes->SetSelected(row, true);
      ListViewFileTypes->MakeVisible(row);
      break;
    }
    ListViewFileTypes->SetSelected(row, false);
  }
  ListViewFileTypes->OnChange = std::move(handler);
  UpdateIcon();
}

void TChangeItForm::EditExtensionKeyPress(QObject*, char32_t& Key) { FilterFileNameKey(Key); }

// The opposite direction of EditExtensionChange: the chosen row supplies the text of the edit
// field.
void TChangeItForm::ListViewFileTypesChange(QObject*, int Row) {
  EditExtension->SetText(ExtensionFromTypeText(ListViewFileTypes->Caption(Row)));
}

// Asks for the icon by a made-up file name, since only the extension matters: "txt" gives
// "nonexistingfile.txt".
void TChangeItForm::UpdateIcon() {
  ImageIcon->Picture()->Icon()->SetHandle(
      GetFileIcon("nonexistingfile." + EditExtension->Text(), FILE_ATTRIBUTE_NORMAL));
}
