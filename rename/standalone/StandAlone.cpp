#include "rename/standalone/StandAlone.h"

#include <QFontMetrics>
#include <algorithm>
#include <vector>

#include "platform/files/Paths.h"
#include "platform/menus/WinMenu.h"
#include "platform/messages/WindowFunctions.h"
#include "platform/system/HandleException.h"
#include "platform/system/WinBase.h"
#include "platform/text/Utf8.h"
#include "platform/vcl_forms/Graphics.h"
#include "rename/dialog/ChangeIt.h"
#include "rename/engine/Procs.h"
#include "rename/engine/Settings.h"
#include "rename/standalone/About.h"

TStandAloneForm* StandAloneForm = nullptr;

namespace {

constexpr int kClientWidth = 208;
constexpr int kBoxHeight = 17;
constexpr UINT kAlwaysOnTopCommand = 1234;
// The X11 protocol keeps window positions in 16 bits.
constexpr int kLeastPosition = -32768;
constexpr int kMostPosition = 32767;

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel* Box(const char* caption, int top, QWidget* form) {
  auto* box = new QLabel(QString::fromUtf8(caption), form);
  box->setTextFormat(Qt::PlainText);
  box->setAlignment(Qt::AlignCenter);
  box->setFrameStyle(QFrame::Box | QFrame::Plain);
  box->setLineWidth(1);
  box->setGeometry(0, top, kClientWidth, kBoxHeight);
  vcl::SetColor(box, vcl::TColor::clInfoBk);
  return box;
}

// A stored setting read at start: a value the store cannot give is reported in the error box and
// the default serves, so that the window is made whole all the same.
template <class Setting>
auto ReadOrDefault(const Setting& setting) -> decltype(setting.Read()) {
  try {
    return setting.Read();
  } catch (...) {
    vcl::HandleException();
    return setting.fallback;
  }
}

}  // namespace

std::string ShortenRenameToCaption(const std::string& Caption, const std::string& GenericName,
                                   const QFontMetrics& Metrics, int Width) {
  const auto fits = [&](const std::string& text) {
    return Metrics.horizontalAdvance(FromUtf8(text)) <= Width;
  };
  if (fits(Caption)) return Caption;
  // The name stands after the opening quote: a generic name that also occurs in the words in
  // front of it ("name", "to") must not cut those.
  const std::size_t quote = Caption.find('"');
  if (GenericName.empty() || quote == std::string::npos) return Caption;
  const std::size_t at = Caption.find(GenericName, quote + 1);
  if (at == std::string::npos) return Caption;

  std::vector<std::size_t> starts;  // where each character begins
  for (std::size_t i = 0; i < Caption.size(); i += text::CharLength(Caption, i)) starts.push_back(i);
  const std::size_t tail_begin = at + GenericName.size();
  const auto tail_char = std::lower_bound(starts.begin(), starts.end(), tail_begin);
  if (tail_char == starts.end() || *tail_char != tail_begin) return Caption;
  const std::string tail = Caption.substr(tail_begin);
  // The head's text runs up to and including the first character of the tail; each pass takes
  // its last character, the first pass the one that stands twice.
  const std::size_t head_chars = static_cast<std::size_t>(tail_char - starts.begin()) + 1;
  const auto shortened = [&](std::size_t cut) {
    const std::size_t kept = head_chars - cut;
    return Caption.substr(0, kept < starts.size() ? starts[kept] : Caption.size()) + "... " + tail;
  };
  // The fewest cuts that fit. Each cut makes the caption narrower, so a search by halves finds
  // what cutting one character at a time would, also for a name of thousands of characters.
  std::size_t low = 1, high = head_chars;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (fits(shortened(middle)))
      high = middle;
    else
      low = middle + 1;
  }
  return shortened(low);
}

TStandAloneForm::TStandAloneForm(QWidget* owner) : vcl::TForm(owner) {
  setWindowTitle("Quillon");
  SetBorderStyle(vcl::TFormBorderStyle::bsSingle);
  SetBorderIcons(vcl::biSystemMenu | vcl::biMinimize);
  setWindowIcon(QIcon(DropProgramPicture(32, 32)));
  // Without Tahoma the window, its label and its boxes are in MS Sans Serif.
  setFont(vcl::FormFont("Tahoma"));
  vcl::SetFontColor(this, vcl::TColor::clInfoText);
  SetClientSize(kClientWidth, 64 + kBoxHeight);

  Label1 = new vcl::TLabel("Drop files on one of the boxes below", this);
  Label1->setTextFormat(Qt::PlainText);
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setGeometry(0, 0, kClientWidth, 13);
  vcl::SetColor(Label1, vcl::TColor::clBtnFace);
  StaticTextExtensions = Box("Change extension...", 13, this);
  StaticTextRenameToLastUsed = Box("Rename to", 30, this);
  StaticTextUseNextTime = Box("Use this file name next time", 47, this);
  StaticTextRename = Box("Rename...", 64, this);

  PopupMenu = new vcl::TPopupMenu(this);
  MenuItemAlwaysOnTop = new vcl::TMenuItem(this);
  MenuItemAlwaysOnTop->SetCaption("Always on top");
  MenuItemAlwaysOnTop->SetChecked(true);
  N1 = new vcl::TMenuItem(this);
  N1->SetCaption("-");
  MenuItemAbout = new vcl::TMenuItem(this);
  MenuItemAbout->SetCaption("About");
  for (auto* item : {MenuItemAlwaysOnTop, N1, MenuItemAbout}) PopupMenu->Items()->Add(item);
  MenuItemAlwaysOnTop->OnClick = [this](QObject* sender) { MenuItemAlwaysOnTopClick(sender); };
  MenuItemAbout->OnClick = [this](QObject* sender) { MenuItemAboutClick(sender); };
  OnClose = [this](QObject* sender, vcl::TCloseAction& action) { FormClose(sender, action); };

  vcl::RunHandler([this] { FormCreate(this); });
}

TStandAloneForm::~TStandAloneForm() {
  if (StandAloneForm == this) StandAloneForm = nullptr;
}

void TStandAloneForm::FormCreate(QObject*) {
  const bool on_top = ReadOrDefault(settings::kAlwaysOnTop);
  SetStayOnTop(on_top);
  MenuItemAlwaysOnTop->SetChecked(on_top);

  SetClientSize(kClientWidth, StaticTextRename->y() + StaticTextRename->height());

  const int left = ReadOrDefault(settings::kLeft);
  const int top = ReadOrDefault(settings::kTop);
  if (left == settings::kCentred || top == settings::kCentred) {
    CenterOnScreen();
  } else {
    // Not checked against the screen, only against what the window system can hold.
    SetLeftTop(std::clamp(left, kLeastPosition, kMostPosition - Width()),
               std::clamp(top, kLeastPosition, kMostPosition - Height()));
  }

  const auto make = [](QLabel* box, void (TStandAloneForm::*handler)(QObject*),
                       TStandAloneForm* form) {
    auto* drag = new TFileDrag(box);
    drag->SetEnableDrop(true);
    drag->OnDrop = [form, handler](QObject* sender) { (form->*handler)(sender); };
    return drag;
  };
  FileDragExtensions = make(StaticTextExtensions, &TStandAloneForm::FileDragExtensionsDrop, this);
  FileDragRenameToLastUsed =
      make(StaticTextRenameToLastUsed, &TStandAloneForm::FileDragRenameToLastUsedDrop, this);
  FileDragUseNextTime = make(StaticTextUseNextTime, &TStandAloneForm::FileDragUseNextTimeDrop, this);
  FileDragRename = make(StaticTextRename, &TStandAloneForm::FileDragRenameDrop, this);

  FileList = std::make_unique<vcl::TStringList>();

  // A settings error here is reported like the others and leaves the design caption.
  vcl::RunHandler([this] { UpdateRenameToCaption(); });
}

void TStandAloneForm::FormClose(QObject*, vcl::TCloseAction&) {
  settings::kLeft.Write(Left());
  settings::kTop.Write(Top());
}

void TStandAloneForm::UpdateRenameToCaption() {
  const std::string generic_name = ReadGenericName();
  int counter = 1;
  const vcl::TStringList none;
  const std::string name =
      FindFreeName("blabla.*", generic_name, counter, ReadDigits(), ReadDivider(), none);
  const std::string caption = "Rename to \"" + std::string(files::NamePart(name)) + "\" etc.";
  StaticTextRenameToLastUsed->setText(FromUtf8(ShortenRenameToCaption(
      caption, generic_name, QFontMetrics(StaticTextRenameToLastUsed->font()),
      StaticTextRenameToLastUsed->contentsRect().width())));
}

bool TStandAloneForm::PrepareFileList(const TFileDrag& Drag) {
  *FileList = Drag.NameWithPath();
  RemoveFolders(*FileList);
  if (FileList->Count() == 0) return false;
  FileList->Sort();
  return true;
}

void TStandAloneForm::ShowRenameDialog(bool FileTypePage) {
  // A new dialog for each drop, owned by the application; it goes when it has closed.
  auto dialog = std::make_unique<TChangeItForm>(nullptr);
  vcl::TTabSheet* shown = FileTypePage ? dialog->TabSheetFileType : dialog->TabSheetFileNames;
  vcl::TTabSheet* hidden = FileTypePage ? dialog->TabSheetFileNames : dialog->TabSheetFileType;
  shown->SetTabVisible(true);
  hidden->SetTabVisible(false);
  dialog->PageControl->SetActivePage(shown);
  SetForegroundWindow(Handle());
  dialog->ShowModal();
}

void TStandAloneForm::FileDragExtensionsDrop(QObject* Sender) {
  if (!PrepareFileList(*static_cast<TFileDrag*>(Sender))) return;
  ShowRenameDialog(true);
}

void TStandAloneForm::FileDragRenameToLastUsedDrop(QObject* Sender) {
  Sleep(200);
  if (!PrepareFileList(*static_cast<TFileDrag*>(Sender))) return;
  RenameFiles(*FileList, ReadGenericName(), ReadDivider(), ReadDigits());
}

void TStandAloneForm::FileDragUseNextTimeDrop(QObject* Sender) {
  const auto& drag = *static_cast<TFileDrag*>(Sender);
  vcl::TStringList names = drag.NameOnly();
  if (names.Count() == 0) return;
  names.Sort();
  settings::kGenericName.Write(NameForNextTime(names[0]));
  UpdateRenameToCaption();
}

void TStandAloneForm::FileDragRenameDrop(QObject* Sender) {
  if (!PrepareFileList(*static_cast<TFileDrag*>(Sender))) return;
  ShowRenameDialog(false);
  UpdateRenameToCaption();
}

void TStandAloneForm::MenuItemAlwaysOnTopClick(QObject*) { SwitchAlwaysOnTop(); }

void TStandAloneForm::MenuItemAboutClick(QObject*) {
  // The about window destroys itself when it closes.
  auto* about = new TAboutForm(nullptr);
  about->ShowModal();
}

void TStandAloneForm::SwitchAlwaysOnTop() {
  const bool on = !StayOnTop();
  SetStayOnTop(on);
  MenuItemAlwaysOnTop->SetChecked(on);
}

void TStandAloneForm::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SYSCOMMAND: WMSysCommand(Message); break;
    case WM_INITMENUPOPUP: WMInitMenuPopup(Message); break;
    default: vcl::TForm::WndProc(Message); break;
  }
}

void TStandAloneForm::WMSysCommand(TMessage& Message) {
  vcl::TForm::WndProc(Message);
  if (Message.WParam == kAlwaysOnTopCommand) SwitchAlwaysOnTop();
}

void TStandAloneForm::WMInitMenuPopup(TMessage& Message) {
  vcl::TForm::WndProc(Message);
  const auto menu = reinterpret_cast<HMENU>(Message.WParam);
  if (!IsSystemMenu(Handle(), menu)) return;
  char buffer[260];
  if (GetMenuStringA(menu, kAlwaysOnTopCommand, buffer, sizeof buffer, MF_BYCOMMAND) == 0) {
    InsertMenuA(menu, SC_CLOSE, MF_BYCOMMAND | MF_STRING, kAlwaysOnTopCommand, "Always on top");
    InsertMenuA(menu, SC_CLOSE, MF_BYCOMMAND | MF_SEPARATOR, 0, nullptr);
  }
  CheckMenuItem(menu, kAlwaysOnTopCommand,
                MF_BYCOMMAND | (StayOnTop() ? MF_CHECKED : MF_UNCHECKED));
}
