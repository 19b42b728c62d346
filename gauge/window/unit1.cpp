#include "gauge/window/unit1.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>
#include <iostream>

#include "gauge/dialogs/Unit2.h"
#include "gauge/dialogs/Unit3.h"
#include "gauge/dialogs/Unit4.h"
#include "gauge/dialogs/Unit5.h"
#include "gauge/window/SkinFolder.h"
#include "gauge/window/StandardSkin.h"
#include "platform/notify/ShellNotify.h"
#include "platform/system/HandleException.h"
#include "platform/system/MemoryStatus.h"
#include "platform/system/RuntimeFiles.h"
#include "platform/system/SessionEnd.h"
#include "platform/system/WinBase.h"
#include "platform/registry/DatabasePath.h"
#include "platform/registry/WinReg.h"
#include "platform/vcl/Registry.h"
#include "platform/vcl/ResStrings.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl_forms/Application.h"
#include "platform/vcl_forms/Dialogs.h"
#include "platform/vcl_forms/Graphics.h"
#include "platform/vcl_forms/TopLevelWindows.h"
#include "platform/vcl_forms/WindowManager.h"

TMainForm* MainForm = nullptr;

namespace {

constexpr const char* kCaption = "Ramtide v1.98";
constexpr const char* kSemaphoreName = "Ramtide .04.";
// The caps' lengths along the bar are the skins' (kStartCapLength, kEndCapLength): the layout lays
// the end cap over the body's last 3 pixels and the start cap over its first 2.
constexpr int kDesignThickness = 6;
// The X protocol keeps a window's position in 16 bits.
constexpr int kLeastPosition = -32768;
constexpr int kMostPosition = 32767;

vcl::TShiftState ShiftOf(const QMouseEvent& event) {
  vcl::TShiftState shift = 0;
  if (event.modifiers() & Qt::ShiftModifier) shift |= vcl::ssShift;
  if (event.modifiers() & Qt::AltModifier) shift |= vcl::ssAlt;
  if (event.modifiers() & Qt::ControlModifier) shift |= vcl::ssCtrl;
  if (event.buttons() & Qt::LeftButton) shift |= vcl::ssLeft;
  if (event.buttons() & Qt::RightButton) shift |= vcl::ssRight;
  return shift;
}

std::optional<vcl::TMouseButton> ButtonOf(const QMouseEvent& event) {
  switch (event.button()) {
    case Qt::LeftButton:
      return vcl::mbLeft;
    case Qt::RightButton:
      return vcl::mbRight;
    case Qt::MiddleButton:
      return vcl::mbMiddle;
    default:
      return std::nullopt;
  }
}

// Inside a catch block: what was raised, in words.
std::string CurrentErrorMessage() {
  try {
    throw;
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

void HideApplicationWindow() { ShowWindow(vcl::Application->Handle(), SW_HIDE); }

TMainForm::TMainForm(QWidget* owner) : vcl::TForm(owner) {
  setWindowTitle(kCaption);
  SetBorderStyle(vcl::TFormBorderStyle::bsNone);
  SetShowInTaskbar(false);
  // The bar's tooltip shows on hover whatever window is active: the bar never takes the focus.
  setAttribute(Qt::WA_AlwaysShowToolTips);
  // Shown at start and from the tray, the bar takes no focus from the window the user works in.
  setAttribute(Qt::WA_ShowWithoutActivating);
  // A desktop gauge: the bar stays in sight when the user switches workspaces.
  SetOnAllDesktops(true);
  vcl::SetColor(this, vcl::TColor::clBlack);
  setAutoFillBackground(true);

  // Created bottom to top: a later sibling is drawn over an earlier one.
  fond = Picture(&TMainForm::fonddblclick);
  fondvert = Picture(&TMainForm::fondvertdblclick);
  Bar = Picture(&TMainForm::bardblclick);
  borddroit = Picture(&TMainForm::borddroitdblclick);
  barvert = Picture(&TMainForm::barvertdblclick);
  bordgauche = Picture(&TMainForm::bordgauchedblclick);
  bordhaut = Picture(&TMainForm::bordhautdblclick);
  bordbas = Picture(&TMainForm::bordbasdblclick);
  Bar->SetStretch(true);
  barvert->SetStretch(true);
  bordgauche->resize(kStartCapLength, kDesignThickness);
  Bar->resize(0, kDesignThickness);
  borddroit->resize(kEndCapLength, kDesignThickness);
  bordbas->resize(kDesignThickness, kStartCapLength);
  barvert->resize(kDesignThickness, 0);
  bordhaut->resize(kDesignThickness, kEndCapLength);
  ShowOrientation(false);

  CreateMenu();
  PopupMenu = popupmenu1;

  Timer1 = new TThreadedTimer(this);
  Timer1->SetInterval(500);
  Timer1->SetThreadPriority(vcl::tpNormal);
  Timer1->SetOnTimer([this](QObject* sender) { timer1timer(sender); });
  // Most ticks find the load unchanged: the timer's thread takes the sample and wakes the main
  // thread only for a change, which halves the wake-ups of a program that runs all day.
  // The sample that wakes the main thread is the one that tick shows: it is not read twice.
  Timer1->SetTickFilter([this] {
    MEMORYSTATUS status{};
    GlobalMemoryStatus(&status);
    if (status.dwMemoryLoad == remembered_load_.load()) return false;
    const std::lock_guard lock(sample_mutex_);
    handed_sample_ = status;
    return true;
  });

  trayicon1 = new TWinTaskbar(this);
  trayicon1->SetHint(kCaption);
  trayicon1->SetPopUpMenu(popupmenu1);
  trayicon1->SetOnDblClick([this](QObject* sender) { trayicon1dblclick(sender); });

  OnClose = [this](QObject* sender, vcl::TCloseAction& action) {
    bool can_close = true;
    formclosequery(sender, can_close);
    action = can_close ? vcl::TCloseAction::caHide : vcl::TCloseAction::caNone;
  };

  SizeTo(HorizontalWidth, HorizontalHeight);
  vcl::RunHandler([this] { FormCreate(this); });
}

TMainForm::~TMainForm() {
  if (MainForm == this) MainForm = nullptr;
  delete Timer1;
  Timer1 = nullptr;
  if (semaphore_) CloseHandle(semaphore_);
}

vcl::TImage* TMainForm::Picture(void (TMainForm::*dblclick)(QObject*)) {
  auto* picture = new vcl::TImage(this);
  picture->installEventFilter(this);
  dblclick_.emplace(picture, dblclick);
  return picture;
}

vcl::TMenuItem* TMainForm::Item(const char* caption, vcl::TMenuItem* parent,
                                void (TMainForm::*handler)(QObject*)) {
  auto* item = new vcl::TMenuItem(this);
  item->SetCaption(caption);
  if (handler) item->OnClick = [this, handler](QObject* sender) { (this->*handler)(sender); };
  parent->Add(item);
  return item;
}

void TMainForm::CreateMenu() {
  popupmenu1 = new vcl::TPopupMenu(this);
  vcl::TMenuItem* root = popupmenu1->Items();
  alwaysontop1 = Item("&Always On Top", root, &TMainForm::alwaysontop1click);
  configure1 = Item("&Setup", root, &TMainForm::configure1click);
  Infos1 = Item("&Infos", root, &TMainForm::Infos1Click);
  N1 = Item("-", root);
  b1 = Item("&Skins", root);
  blue1 = Item("&Standard", b1, &TMainForm::blue1click);
  skin1 = Item("&Custom", b1, &TMainForm::skin1click);
  N2 = Item("-", root);
  defaultposition1 = Item("&Default Position", root, &TMainForm::defaultposition1click);
  place1 = Item("&Place", root);
  left1 = Item("&Left", place1, &TMainForm::left1click);
  right1 = Item("&Right", place1, &TMainForm::right1click);
  middle = Item("&Middle X", place1, &TMainForm::middleclick);
  N3 = Item("-", place1);
  top1 = Item("&Top", place1, &TMainForm::top1click);
  bottom1 = Item("&Bottom", place1, &TMainForm::bottom1click);
  middle1 = Item("M&iddle Y", place1, &TMainForm::middle1click);
  mode1 = Item("&Mode", root);
  horizontal2 = Item("&Horizontal", mode1, &TMainForm::horizontal2click);
  vertical2 = Item("&Vertical", mode1, &TMainForm::vertical2click);
  N4 = Item("-", root);
  aboutRamtide1 = Item("Ab&out Ramtide", root, &TMainForm::aboutRamtide1click);
  exit1 = Item("&Exit", root, &TMainForm::exit1click);
  for (vcl::TMenuItem* radio : {blue1, skin1, horizontal2, vertical2}) radio->SetRadioItem(true);
  blue1->SetChecked(true);
  horizontal2->SetChecked(true);
}

// ---- Mouse on the pictures ----

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  const auto dblclick = dblclick_.find(watched);
  if (dblclick == dblclick_.end()) return vcl::TForm::eventFilter(watched, event);
  const auto* picture = static_cast<QWidget*>(watched);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
      break;
    default:
      return vcl::TForm::eventFilter(watched, event);
  }
  const auto& mouse = static_cast<const QMouseEvent&>(*event);
  // In the picture's coordinates as they are where the window was put: the window system may not
  // have moved the window there yet, and a drag must not feel that lag.
  // A press starts from where the window really is, should the window manager have moved it.
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
    place_ = {Left(), Top()};
  const QPoint global = mouse.globalPosition().toPoint();
  const int x = global.x() - place_.left - picture->x();
  const int y = global.y() - place_.top - picture->y();
  const vcl::TShiftState shift = ShiftOf(mouse);
  const auto button = ButtonOf(mouse);
  vcl::RunHandler([&] {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        if (button) Fmousedown(watched, *button, shift, x, y);
        break;
      case QEvent::MouseButtonDblClick:
        // As the class library delivers it: the double-click, then the press that made it.
        if (button == vcl::mbLeft) (this->*dblclick->second)(watched);
        if (button) Fmousedown(watched, *button, shift, x, y);
        break;
      case QEvent::MouseMove:
        Fmousemove(watched, shift, x, y);
        break;
      default:
        if (button) Fmouseup(watched, *button, shift, x, y);
        break;
    }
  });
  // A right press goes on to the form, which opens the menu.
  return button != vcl::mbRight;
}

void TMainForm::resizeEvent(QResizeEvent* event) {
  vcl::TForm::resizeEvent(event);
  fond->setGeometry(rect());
  fondvert->setGeometry(rect());
}

// ---- Readouts ----

void TMainForm::timer1timer(QObject*) {
  std::optional<MEMORYSTATUS> handed;
  {
    const std::lock_guard lock(sample_mutex_);
    handed.swap(handed_sample_);
  }
  MEMORYSTATUS status{};
  if (handed)
    status = *handed;
  else
    GlobalMemoryStatus(&status);
  if (status.dwMemoryLoad == remembered_load_) return;
  remembered_load_ = status.dwMemoryLoad;
  Readouts(status);
}

void TMainForm::time() {
  MEMORYSTATUS status{};
  GlobalMemoryStatus(&status);
  Readouts(status);
  update();
}

void TMainForm::Readouts(const MEMORYSTATUS& status) {
  const unsigned load = status.dwMemoryLoad;
  const int percent = gauge::DisplayedPercent(load, FreeFlag);
  LayOut(percent);
  const auto text = gauge::ReadoutText(HintMode, FreeFlag, status.dwTotalPhys, load);
  if (BarHintFlag)
    SetWindowHint(true, text ? *text : hint_text_);
  else
    SetWindowHint(false, "");
  if (HintFlag) {
    if (text) trayicon1->SetHint(*text);
  } else {
    trayicon1->SetHint("");
  }
  // The same picture again would change nothing in the notification area but cost it a repaint.
  const int index = gauge::GaugeIconIndex(percent);
  if (index == icon_index_) return;
  icon_index_ = index;
  vcl::TIcon icon;
  TheStandardSkin().iconlist1.GetIcon(index, &icon);
  trayicon1->SetIcon(&icon);
}

void TMainForm::SetWindowHint(bool show, const std::string& text) {
  show_hint_ = show;
  hint_text_ = text;
  // The pictures carry no tooltip of their own and show the window's.
  setToolTip(show ? QString::fromStdString(text) : QString());
}

void TMainForm::LayOut(int percent) {
  const gauge::BarLayout l =
      gauge::LayOutBar({HorizontalX, HorizontalY, VerticalX, VerticalY, VerticalHeight}, percent);
  Bar->setGeometry(l.bar_left, l.caps_top, l.bar_width, Bar->height());
  borddroit->move(l.end_cap_left, l.caps_top);
  bordgauche->move(l.start_cap_left, l.caps_top);
  barvert->setGeometry(l.vertical_left, l.vbar_top, barvert->width(), l.vbar_height);
  bordhaut->move(l.vertical_left, l.top_cap_top);
  bordbas->move(l.vertical_left, l.bottom_cap_top);
}

// ---- Geometry ----

gauge::ScreenSize TMainForm::Screen() const { return {vcl::ScreenWidth(), vcl::ScreenHeight()}; }

QRect TMainForm::Monitor() const { return Monitor({place_.left, place_.top, width(), height()}); }

QRect TMainForm::Monitor(const gauge::Box& box) const {
  const QPoint centre(box.left + box.width / 2, box.top + box.height / 2);
  if (const QScreen* screen = QGuiApplication::screenAt(centre)) return screen->geometry();
  const QScreen* primary = QGuiApplication::primaryScreen();
  return primary ? primary->geometry() : QRect(0, 0, Screen().width, Screen().height);
}

gauge::ScreenSize TMainForm::SizeOf(const QRect& monitor) {
  return {monitor.width(), monitor.height()};
}

gauge::Box TMainForm::WindowBox(const QRect& monitor) const {
  return {place_.left - monitor.left(), place_.top - monitor.top(), width(), height()};
}

void TMainForm::MoveOn(const QRect& monitor, gauge::Point place) {
  MoveTo(monitor.left() + place.left, monitor.top() + place.top);
}

void TMainForm::MoveTo(int left, int top) {
  if (!Starting) Held.position = true;
  place_ = {std::clamp(left, kLeastPosition, kMostPosition),
            std::clamp(top, kLeastPosition, kMostPosition)};
  SetLeftTop(place_.left, place_.top);
}

void TMainForm::moveEvent(QMoveEvent* event) {
  vcl::TForm::moveEvent(event);
  // The window system says where the window is now. During a drag its reports trail the moves
  // asked for, and the drag reckons from those; the last report comes after the drag.
  if (!event->spontaneous() || dragging_ || !isVisible()) return;
  const gauge::Point real{Left(), Top()};
  if (real == place_) return;
  place_ = real;
  if (!Starting) Held.position = true;
}

void TMainForm::SizeTo(int width, int height) {
  const gauge::ScreenSize screen = Screen();
  SetClientSize(gauge::LimitWindowExtent(width, screen.width),
                gauge::LimitWindowExtent(height, screen.height));
}

void TMainForm::ShowOrientation(bool vertical) {
  for (vcl::TImage* picture : {fond, Bar, bordgauche, borddroit}) picture->setVisible(!vertical);
  for (vcl::TImage* picture : {fondvert, barvert, bordbas, bordhaut}) picture->setVisible(vertical);
}

gauge::TaskbarRect TMainForm::MeasureTaskbar(const QRect& monitor, bool* found) const {
  const std::optional<QRect> panel = wm::PanelRect(monitor);
  if (found) *found = panel.has_value();
  if (!panel) return {};
  const QRect r = panel->translated(-monitor.topLeft());
  return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// ---- Skins ----

namespace {

void ApplyStandardPicture(const vcl::TImageList& list, vcl::TImage* picture) {
  list.GetBitmap(0, picture->Picture()->Bitmap());
}

}  // namespace

void TMainForm::blue1click(QObject*) {
  HorizontalAllowed = VerticalAllowed = true;
  HorizontalX = 13;
  HorizontalY = 1;
  VerticalX = 1;
  VerticalY = 13;
  Bar->SetStretch(true);
  barvert->SetStretch(true);
  for (vcl::TImage* cap : {bordgauche, borddroit, bordbas, bordhaut}) cap->SetStretch(false);
  for (vcl::TImage* part : {bordgauche, Bar, borddroit}) part->resize(part->width(), 6);
  for (vcl::TImage* part : {bordbas, barvert, bordhaut}) part->resize(6, part->height());
  HorizontalWidth = 126;
  HorizontalHeight = 8;
  VerticalWidth = 8;
  VerticalHeight = 126;
  if (horizontal2->Checked())
    SizeTo(HorizontalWidth, HorizontalHeight);
  else
    SizeTo(VerticalWidth, VerticalHeight);
  SkinChoice = gauge::kStandardSkin;
  const StandardSkin& skin = TheStandardSkin();
  ApplyStandardPicture(skin.fondlist, fond);
  ApplyStandardPicture(skin.fondvertlist, fondvert);
  ApplyStandardPicture(skin.bordg, bordgauche);
  ApplyStandardPicture(skin.barlist, Bar);
  ApplyStandardPicture(skin.bordd, borddroit);
  ApplyStandardPicture(skin.bordvertb, bordbas);
  ApplyStandardPicture(skin.barvertlist, barvert);
  ApplyStandardPicture(skin.bordverth, bordhaut);
  blue1->SetChecked(true);
  if (!Starting) Held.back = true;
  time();
}

void TMainForm::skin1click(QObject*) { selectskin->Show(); }

vcl::TImage* TMainForm::PictureOf(SkinPicture picture) const {
  switch (picture) {
    case SkinPicture::fond:
      return fond;
    case SkinPicture::fondvert:
      return fondvert;
    case SkinPicture::Bar:
      return Bar;
    case SkinPicture::borddroit:
      return borddroit;
    case SkinPicture::barvert:
      return barvert;
    case SkinPicture::bordgauche:
      return bordgauche;
    case SkinPicture::bordhaut:
      return bordhaut;
    case SkinPicture::bordbas:
      return bordbas;
  }
  return fond;
}

void TMainForm::backproc() {
  for (vcl::TImage* picture :
       {fond, fondvert, Bar, borddroit, barvert, bordgauche, bordhaut, bordbas})
    picture->Picture()->Assign(nullptr);
  std::string name;
  {
    vcl::TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    reg.OpenKey(gauge::kSettingsKey, true);
    if (!reg.ValueExists("BackPath")) {
      blue1click(blue1);
      return;
    }
    name = reg.ReadString("BackPath");
  }
  const std::string folder = SkinFolderPath(name);
  if (!SkinFolderExists(folder)) {
    blue1click(blue1);
    return;
  }
  const std::optional<SkinDescription> description = ReadSkinDescription(folder);
  LoadSkinFiles(
      folder, kSkinFilesLoaderOrder,
      [this](SkinPicture picture) { return PictureOf(picture)->Picture(); },
      [this, &description](SkinPicture picture) { return PictureBound(picture, description); });
  skin1->SetChecked(true);
  SkinChoice = gauge::kCustomSkin;
  SkinName = name;
  ApplySkinDescription(description);
  update();
}

graphics::PictureBound TMainForm::PictureBound(
    SkinPicture picture, const std::optional<SkinDescription>& description) const {
  const gauge::ScreenSize screen = Screen();
  // Without a description the window takes the default sizes and keeps its bar and stretching.
  SkinExtents e{126, 14, 14, 126, Bar->height(), barvert->width()};
  bool stretched = PictureOf(picture)->Stretch();
  if (description) {
    const SkinOrientation& h = description->horizontal;
    const SkinOrientation& v = description->vertical;
    e = {gauge::LimitWindowExtent(h.width, screen.width),
         gauge::LimitWindowExtent(h.height, screen.height),
         gauge::LimitWindowExtent(v.width, screen.width),
         gauge::LimitWindowExtent(v.height, screen.height),
         gauge::LimitThickness(h.bar_thickness, screen.height),
         gauge::LimitThickness(v.bar_thickness, screen.width)};
    switch (picture) {
      case SkinPicture::fond:
        stretched = h.BackgroundStretch();
        break;
      case SkinPicture::fondvert:
        stretched = v.BackgroundStretch();
        break;
      case SkinPicture::Bar:
      case SkinPicture::bordgauche:
      case SkinPicture::borddroit:
        stretched = h.BarStretch();
        break;
      default:
        stretched = v.BarStretch();
    }
  }
  return SkinPictureBound(picture, e, stretched);
}

void TMainForm::ApplySkinDescription(const std::optional<SkinDescription>& description) {
  const gauge::ScreenSize screen = Screen();
  if (!description) {
    HorizontalWidth = 126;
    HorizontalHeight = 14;
    VerticalWidth = 14;
    VerticalHeight = 126;
    if (horizontal2->Checked()) SizeTo(HorizontalWidth, HorizontalHeight);
    if (vertical2->Checked()) SizeTo(VerticalWidth, VerticalHeight);
    return;
  }
  const SkinOrientation& h = description->horizontal;
  const SkinOrientation& v = description->vertical;
  VerticalAllowed = v.allowed;
  HorizontalAllowed = h.allowed;
  if (!VerticalAllowed) horizontal2click(horizontal2);
  if (!HorizontalAllowed) vertical2click(vertical2);
  fondvert->SetStretch(v.BackgroundStretch());
  fond->SetStretch(h.BackgroundStretch());
  Bar->SetStretch(h.BarStretch());
  bordgauche->SetStretch(h.BarStretch());
  borddroit->SetStretch(h.BarStretch());
  bordbas->SetStretch(v.BarStretch());
  bordhaut->SetStretch(v.BarStretch());
  barvert->SetStretch(v.BarStretch());
  // A description's numbers are kept to the screen: a window of two thousand million pixels would
  // be refused by the window system, and its pictures would not fit in memory.
  HorizontalWidth = gauge::LimitWindowExtent(h.width, screen.width);
  HorizontalHeight = gauge::LimitWindowExtent(h.height, screen.height);
  VerticalWidth = gauge::LimitWindowExtent(v.width, screen.width);
  VerticalHeight = gauge::LimitWindowExtent(v.height, screen.height);
  const int bar_height = gauge::LimitThickness(h.bar_thickness, screen.height);
  const int bar_width = gauge::LimitThickness(v.bar_thickness, screen.width);
  for (vcl::TImage* part : {bordgauche, Bar, borddroit}) part->resize(part->width(), bar_height);
  for (vcl::TImage* part : {bordbas, barvert, bordhaut}) part->resize(bar_width, part->height());
  HorizontalX = gauge::LimitOrigin(h.x, screen.width);
  HorizontalY = gauge::LimitOrigin(h.y, screen.height);
  VerticalX = gauge::LimitOrigin(v.x, screen.width);
  VerticalY = gauge::LimitOrigin(v.y, screen.height);
  if (horizontal2->Checked()) SizeTo(HorizontalWidth, HorizontalHeight);
  if (vertical2->Checked()) SizeTo(VerticalWidth, VerticalHeight);
  for (vcl::TImage* part : {bordgauche, Bar, borddroit}) part->move(HorizontalX, HorizontalY);
  for (vcl::TImage* part : {bordbas, barvert, bordhaut}) part->move(VerticalX, VerticalY);
}

void TMainForm::PreviewSkin(const std::string& folder) {
  const bool exists = SkinFolderExists(folder);
  // A vanished folder is read as one without a description.
  const std::optional<SkinDescription> description =
      exists ? ReadSkinDescription(folder) : std::nullopt;
  if (exists) {
    for (vcl::TImage* picture :
         {fond, fondvert, Bar, borddroit, barvert, bordgauche, bordhaut, bordbas})
      picture->Picture()->Assign(nullptr);
    LoadSkinFiles(
        folder, kSkinFilesSelectorOrder,
        [this](SkinPicture picture) { return PictureOf(picture)->Picture(); },
        [this, &description](SkinPicture picture) { return PictureBound(picture, description); });
  }
  ApplySkinDescription(description);
  for (vcl::TImage* part : {bordgauche, Bar, borddroit}) part->move(HorizontalX, HorizontalY);
  for (vcl::TImage* part : {bordbas, barvert, bordhaut}) part->move(VerticalX, part->y());
  const gauge::ScreenSize screen = Screen();
  if (place_.left + width() >= screen.width - 3) MoveTo(screen.width - width(), place_.top);
  update();
  time();
}

void TMainForm::ReloadBackgrounds(const std::string& folder) {
  // The skin's numbers are applied by now: each background is kept to the window's size.
  const SkinExtents e{HorizontalWidth, HorizontalHeight, VerticalWidth, VerticalHeight,
                      Bar->height(), barvert->width()};
  const std::pair<const char*, SkinPicture> backgrounds[] = {{"backH.bmp", SkinPicture::fond},
                                                             {"backV.bmp", SkinPicture::fondvert}};
  for (const auto& [file, picture] : backgrounds)
    if (std::filesystem::is_regular_file(folder + "/" + file))
      PictureOf(picture)->Picture()->LoadFromFile(
          folder + "/" + file, SkinPictureBound(picture, e, PictureOf(picture)->Stretch()));
}

void TMainForm::saveconfigback() {
  vcl::TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  const gauge::ScreenSize screen = Screen();
  reg.OpenKey(gauge::PositionSubkey(screen.width, screen.height), true);
  reg.WriteString("X", std::to_string(place_.left));
  reg.WriteString("Y", std::to_string(place_.top));
  reg.CloseKey();
  reg.OpenKey(gauge::kSettingsKey, true);
  reg.WriteInteger("back", SkinChoice);
  if (SkinChoice == gauge::kCustomSkin) reg.WriteString("backPath", SkinName);
  reg.CloseKey();
  Held.position = Held.back = true;
}

// ---- Orientation ----

namespace {

gauge::OrientationSwitch SwitchFrom(const TMainForm& form, gauge::Box window,
                                    gauge::ScreenSize screen) {
  gauge::OrientationSwitch s;
  s.window = window;
  s.screen = screen;
  s.horizontal_width = form.HorizontalWidth;
  s.horizontal_height = form.HorizontalHeight;
  s.vertical_width = form.VerticalWidth;
  s.vertical_height = form.VerticalHeight;
  return s;
}

}  // namespace

void TMainForm::horizontal2click(QObject*) { SwitchOrientation(false); }

void TMainForm::vertical2click(QObject*) { SwitchOrientation(true); }

void TMainForm::SwitchOrientation(bool vertical) {
  const QRect monitor = Monitor();
  gauge::OrientationSwitch s = SwitchFrom(*this, WindowBox(monitor), SizeOf(monitor));
  s.allowed = vertical ? VerticalAllowed : HorizontalAllowed;
  s.already = vertical ? !horizontal2->Checked() : !vertical2->Checked();
  const auto box = vertical ? gauge::SwitchToVertical(s) : gauge::SwitchToHorizontal(s);
  if (!box) return;
  (vertical ? vertical2 : horizontal2)->SetChecked(true);
  if (!Starting) Held.mode = true;
  ShowOrientation(vertical);
  SizeTo(box->width, box->height);
  MoveOn(monitor, {box->left, box->top});
}

// ---- Dragging ----

void TMainForm::Fmousedown(QObject*, vcl::TMouseButton Button, vcl::TShiftState, int X, int Y) {
  if (Button != vcl::mbLeft) return;
  // The press that completes a double-click never starts a drag.
  if (just_double_clicked_) {
    just_double_clicked_ = false;
    dragging_ = false;
  } else {
    dragging_ = true;
  }
  press_x_ = X;
  press_y_ = Y;
  dx_ = dy_ = 0;
}

void TMainForm::Fmousemove(QObject*, vcl::TShiftState, int X, int Y) {
  if (!dragging_) return;
  dx_ = press_x_ - X;
  dy_ = press_y_ - Y;
  // The rules of the monitor where the bar is wanted, so that it can be dragged onto another.
  const QRect monitor = Monitor({place_.left - dx_, place_.top - dy_, width(), height()});
  const gauge::TaskbarRect taskbar = MeasureTaskbar(monitor);
  const gauge::Box box = WindowBox(monitor);
  const gauge::Point to =
      gauge::DragTo(box, SizeOf(monitor), taskbar, box.left - dx_, box.top - dy_);
  if (to != gauge::Point{box.left, box.top}) MoveOn(monitor, to);
}

void TMainForm::Fmouseup(QObject*, vcl::TMouseButton, vcl::TShiftState, int, int) {
  dragging_ = false;
}

void TMainForm::fonddblclick(QObject*) {
  vertical2click(vertical2);
  just_double_clicked_ = true;
}
void TMainForm::bardblclick(QObject* Sender) { fonddblclick(Sender); }
void TMainForm::bordgauchedblclick(QObject* Sender) { fonddblclick(Sender); }
void TMainForm::borddroitdblclick(QObject* Sender) { fonddblclick(Sender); }

void TMainForm::fondvertdblclick(QObject*) {
  horizontal2click(horizontal2);
  just_double_clicked_ = true;
}
void TMainForm::barvertdblclick(QObject* Sender) { fondvertdblclick(Sender); }
void TMainForm::bordbasdblclick(QObject* Sender) { fondvertdblclick(Sender); }
void TMainForm::bordhautdblclick(QObject* Sender) { fondvertdblclick(Sender); }

// ---- Placement commands ----

void TMainForm::defaultposition1click(QObject*) {
  const QRect monitor = Monitor();
  bool found = false;
  const gauge::TaskbarRect taskbar = MeasureTaskbar(monitor, &found);
  const gauge::Point to =
      gauge::DefaultPosition(WindowBox(monitor), SizeOf(monitor),
                             found ? std::optional(taskbar) : std::nullopt, vertical2->Checked());
  MoveOn(monitor, to);
}

// Each changes one coordinate, within the monitor the bar is on.
void TMainForm::left1click(QObject*) {
  const QRect m = Monitor();
  MoveOn(m, {0, WindowBox(m).top});
}
void TMainForm::right1click(QObject*) {
  const QRect m = Monitor();
  MoveOn(m, {m.width() - width(), WindowBox(m).top});
}
void TMainForm::middleclick(QObject*) {
  const QRect m = Monitor();
  MoveOn(m, {gauge::CentredEdge(m.width(), width()), WindowBox(m).top});
}
void TMainForm::top1click(QObject*) {
  const QRect m = Monitor();
  MoveOn(m, {WindowBox(m).left, 0});
}
void TMainForm::bottom1click(QObject*) {
  const QRect m = Monitor();
  MoveOn(m, {WindowBox(m).left, m.height() - height()});
}
void TMainForm::middle1click(QObject*) {
  const QRect m = Monitor();
  MoveOn(m, {WindowBox(m).left, gauge::CentredEdge(m.height(), height())});
}

void TMainForm::alwaysontop1click(QObject*) {
  alwaysontop1->SetChecked(!alwaysontop1->Checked());
  if (!Starting) Held.top = true;
  SetWindowPos(Handle(), alwaysontop1->Checked() ? HWND_TOPMOST : HWND_NOTOPMOST, place_.left,
               place_.top, width(), height(), SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
}

// ---- Start-up ----

bool TMainForm::isprevinst() {
  HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 1, kSemaphoreName);
  if (!semaphore) {
    // This copy cannot tell whether another runs, and running on could make two.
    NoMarker = true;
    return true;
  }
  if (semaphore && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(semaphore);
    if (HWND running = FindWindowA("TApplication", vcl::Application->Title().c_str())) {
      BringWindowToTop(running);
      ShowWindow(running, SW_SHOWNORMAL);
    }
    return true;
  }
  semaphore_ = semaphore;
  return false;
}

void TMainForm::FormCreate(QObject*) {
  if (isprevinst()) {
    PrevInst = true;
    if (NoMarker) TellNoMarker();
    vcl::Application->Terminate();
    return;
  }
  vcl::Application->SetShowMainForm(false);
  HintFlag = BarHintFlag = DisplayVisible = false;
  HorizontalAllowed = VerticalAllowed = true;
  HorizontalWidth = 126;
  HorizontalHeight = 14;
  VerticalWidth = 14;
  VerticalHeight = 126;
  SizeTo(126, 14);
  horizontal2click(horizontal2);
  ReadSettings();
  ReadPosition();
  dragging_ = false;
  // A place on no monitor (the layout changed since it was stored) is brought onto the primary.
  const QRect monitor = Monitor();
  MoveOn(monitor, gauge::StartupPlacement(WindowBox(monitor), SizeOf(monitor)));
  time();
  trayicon1->SetShowIcon(true);
}

void TMainForm::TellNoMarker() {
  std::string folders;
  for (const std::string& folder : sys::MarkerFolderNames())
    folders += (folders.empty() ? "" : " or ") + folder;
  const std::string text =
      "Ramtide cannot start: it cannot mark that it runs, in " + folders +
      ", and without that mark a second copy could run beside this one. Make one of these "
      "folders yours, and writable by you, and start Ramtide again.";
  std::cerr << text << "\n";
  vcl::ShowException(text);
}

void TMainForm::ReadSettings() {
  vcl::TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  reg.OpenKey(gauge::kSettingsKey, true);
  if (reg.ValueExists("Mode") && reg.ReadBool("Mode"))
    vertical2click(vertical2);
  else
    horizontal2click(horizontal2);
  Held.mode = true;
  if (reg.ValueExists("Back") && reg.ReadInteger("Back") == gauge::kCustomSkin) {
    backproc();
    // A custom skin whose folder is missing falls back to the standard one for this run; the
    // choice stays stored for when the folder is back.
    Held.back = SkinChoice == gauge::kCustomSkin;
  } else {
    blue1click(blue1);
    Held.back = true;
  }
  if (reg.ValueExists("Tim"))
    Timer1->SetInterval(static_cast<WORD>(gauge::LimitInterval(reg.ReadInteger("Tim"))));
  if (reg.ValueExists("Priority"))
    Timer1->SetThreadPriority(
        static_cast<vcl::TThreadPriority>(gauge::LimitPriority(reg.ReadInteger("Priority"))));
  if (reg.ValueExists("Hint")) HintFlag = reg.ReadBool("Hint");
  if (reg.ValueExists("BarHint")) BarHintFlag = reg.ReadBool("BarHint");
  if (reg.ValueExists("Free")) FreeFlag = reg.ReadBool("Free");
  Held.free = true;
  if (reg.ValueExists("Show")) HintMode = reg.ReadInteger("Show");
  reg.CloseKey();
}

void TMainForm::ReadPosition() {
  vcl::TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  const gauge::ScreenSize screen = Screen();
  reg.OpenKey(gauge::PositionSubkey(screen.width, screen.height), true);
  int left = gauge::CentredEdge(screen.width, width());
  int top = gauge::CentredEdge(screen.height, height());
  if (reg.ValueExists("X")) left = vcl::StrToInt(reg.ReadString("X"));
  if (reg.ValueExists("Y")) top = vcl::StrToInt(reg.ReadString("Y"));
  reg.CloseKey();
  MoveTo(left, top);
  Held.position = true;
}

void TMainForm::ApplyDisplay() {
  const bool tray = notify::NotificationAreaAvailable();
  if (!tray && !DisplayVisible && !told_no_tray_) {
    told_no_tray_ = true;
    std::cerr << "Ramtide: the desktop has no notification area for the gauge icon, so the bar "
                 "is shown whatever the display mode.\n";
  }
  const bool shown = DisplayVisible || !tray;
  if (shown && !isVisible()) Show();
  if (!shown && isVisible()) hide();
}

// ---- Commands and shutdown ----

void TMainForm::trayicon1dblclick(QObject*) { Show(); }

void TMainForm::configure1click(QObject*) { ConfigForm->Show(); }
void TMainForm::Infos1Click(QObject*) { ViewInfos->Show(); }
void TMainForm::aboutRamtide1click(QObject*) { Apropos->Show(); }

void TMainForm::exit1click(QObject*) { Close(); }

void TMainForm::Close() { done(QDialog::Rejected); }

void TMainForm::EndSession() {
  ending_session_ = true;
  Close();
  vcl::Application->Terminate();
}

void TMainForm::StoreAtClose() {
  if (StoreReadOnly && !registry::DatabaseWritable()) return;
  // One transaction: a process killed or a write refused part way leaves the stored set as it was,
  // never a new X beside an old Y.
  std::string first;
  const LONG stored = registry::RunAtomically([&]() -> LONG {
    vcl::TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    const auto write = [&](const std::string& name, auto&& put) {
      if (first.empty()) first = name;
      put(name);
    };
    const gauge::ScreenSize screen = Screen();
    if (Held.position) {
      reg.OpenKey(gauge::PositionSubkey(screen.width, screen.height), true);
      write("X", [&](const std::string& n) { reg.WriteString(n, std::to_string(place_.left)); });
      write("Y", [&](const std::string& n) { reg.WriteString(n, std::to_string(place_.top)); });
      reg.CloseKey();
    }
    reg.OpenKey(gauge::kSettingsKey, true);
    if (Held.top)
      write("Top", [&](const std::string& n) { reg.WriteBool(n, alwaysontop1->Checked()); });
    if (Held.mode)
      write("Mode", [&](const std::string& n) { reg.WriteBool(n, vertical2->Checked()); });
    if (Held.back) write("Back", [&](const std::string& n) { reg.WriteInteger(n, SkinChoice); });
    if (Held.free) write("Free", [&](const std::string& n) { reg.WriteBool(n, FreeFlag); });
    reg.CloseKey();
    return ERROR_SUCCESS;
  });
  // The commit itself failed: none of the values was set.
  if (stored != ERROR_SUCCESS) throw vcl::ERegistryException(vcl::SRegSetDataFailed, {first});
}

void TMainForm::formclosequery(QObject*, bool& CanClose) {
  // The close was accepted already: the application's quit closes its windows once more.
  if (!Timer1) {
    CanClose = true;
    return;
  }
  try {
    StoreAtClose();
  } catch (...) {
    if (!ending_session_) {
      vcl::HandleException();
      CanClose = false;
      return;
    }
    // The session is ending: nobody is left to answer an error box.
    std::cerr << "Ramtide: the settings could not be stored: " << CurrentErrorMessage() << "\n";
  }
  delete Timer1;
  Timer1 = nullptr;
  CanClose = true;
  vcl::Application->Terminate();
}

// ---- The program ----

void CreateRamtideForms() {
  // The session may end while start-up waits on an error box. Nothing has been changed by then,
  // so there is nothing to store: the program ends at once, as a program that ended normally.
  sys::OnSessionEnd([] {
    std::fflush(nullptr);
    std::_Exit(0);
  });
  MainForm = new TMainForm;
  vcl::Application->SetMainForm(MainForm);
  ConfigForm = new TConfigForm;
  Apropos = new TApropos;
  ViewInfos = new TViewInfos;
  selectskin = new Tselectskin;
  if (MainForm->PrevInst) {
    sys::OnSessionEnd(nullptr);
    return;
  }
  MainForm->Starting = false;
  // Said once, at start: before the user changes anything that would be lost.
  if (!registry::DatabaseWritable()) {
    MainForm->StoreReadOnly = true;
    const std::string text = vcl::Format(vcl::SRegReadOnly, {registry::DatabasePath()});
    std::cerr << "Ramtide: " << text << "\n";
    vcl::ShowException(text);
  }
  // A start-up step that failed may have left neither the bar nor the icon, or an icon with no
  // notification area to show it: the program must stay reachable, through its icon or else its
  // bar.
  if (!MainForm->isVisible()) {
    if (!MainForm->trayicon1->ShowIcon()) {
      MainForm->time();
      MainForm->trayicon1->SetShowIcon(true);
    }
    MainForm->ApplyDisplay();
  }
  sys::OnSessionEnd([] {
    if (MainForm) MainForm->EndSession();
  });
  // A panel that ends takes the icon with it, and one that starts brings it back: the bar shows
  // while there is no notification area, and goes again by the display mode once there is one.
  notify::OnAvailabilityChange([] {
    if (MainForm && MainForm->Timer1) MainForm->ApplyDisplay();
  });
}

void DestroyRamtideForms() {
  sys::OnSessionEnd(nullptr);
  notify::OnAvailabilityChange(nullptr);
  delete selectskin;
  selectskin = nullptr;
  delete ViewInfos;
  ViewInfos = nullptr;
  delete Apropos;
  Apropos = nullptr;
  delete ConfigForm;
  ConfigForm = nullptr;
  delete MainForm;
  MainForm = nullptr;
}
