#include "platform/vcl_forms/Forms.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>

#include "platform/menus/Menus.h"
#include "platform/menus/WinMenu.h"
#include "platform/messages/WindowFunctions.h"
#include "platform/system/HandleException.h"
#include "platform/vcl_forms/Graphics.h"
#include "platform/vcl_forms/WindowManager.h"

namespace vcl {

QFont FormFont(const std::string& name, int height, bool bold) {
  // Font.Size from Font.Height at 96 dots per inch, rounded to the nearest point.
  const int points = (-height * 72 + 48) / 96;
  const bool installed = ScreenFonts().IndexOf(name) >= 0;
  return MakeFont(installed ? name : "MS Sans Serif", points, bold);
}

TCustomForm::TCustomForm(QWidget* owner) : QDialog(owner) {
  ApplyBorder();
  setFont(FormFont("MS Sans Serif"));
}

void TCustomForm::SetBorderStyle(TFormBorderStyle style) {
  border_style_ = style;
  ApplyBorder();
}

void TCustomForm::SetBorderIcons(TBorderIcons icons) {
  border_icons_ = icons;
  ApplyBorder();
}

void TCustomForm::ApplyBorder() {
  Qt::WindowFlags flags = Qt::WindowTitleHint | (windowFlags() & Qt::WindowStaysOnTopHint);
  if (border_style_ == TFormBorderStyle::bsNone) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint |
                   (windowFlags() & Qt::WindowStaysOnTopHint));
    return;
  }
  if (border_style_ == TFormBorderStyle::bsDialog) {
    flags |= Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
             Qt::WindowCloseButtonHint;
  } else {
    flags |= Qt::Window | Qt::CustomizeWindowHint;
    if (border_icons_ & biSystemMenu) {
      flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
      if (border_icons_ & biMinimize) flags |= Qt::WindowMinimizeButtonHint;
      if (border_icons_ & biMaximize) flags |= Qt::WindowMaximizeButtonHint;
    }
  }
  setWindowFlags(flags);
}

int TCustomForm::Left() const { return geometry().x() - wm::FrameExtents(this).left(); }
int TCustomForm::Top() const { return geometry().y() - wm::FrameExtents(this).top(); }

int TCustomForm::Width() const {
  const QMargins frame = wm::FrameExtents(this);
  return width() + frame.left() + frame.right();
}

int TCustomForm::Height() const {
  const QMargins frame = wm::FrameExtents(this);
  return height() + frame.top() + frame.bottom();
}

void TCustomForm::SetLeftTop(int left, int top) {
  wanted_ = Wanted{false, QPoint(left, top)};
  Place();
}

void TCustomForm::SetClientSize(int width, int height) {
  if (border_style_ == TFormBorderStyle::bsSizeable)
    resize(width, height);
  else
    setFixedSize(width, height);
}

void TCustomForm::CenterOnScreen() {
  wanted_ = Wanted{true, {}};
  Place();
}

void TCustomForm::Place() {
  const QMargins frame = wm::FrameExtents(this);
  QPoint outer = wanted_->outer;
  if (wanted_->centred)
    outer = QPoint(ScreenWidth() / 2 - Width() / 2, ScreenHeight() / 2 - Height() / 2);
  // The client area is placed, not the frame: Qt places a frame only by its own, possibly stale,
  // idea of it.
  const bool sized = testAttribute(Qt::WA_Resized);
  setGeometry(QRect(outer + QPoint(frame.left(), frame.top()), size()));
  // Placing is not sizing: a form without a size yet still takes its layout's when shown.
  if (!sized) setAttribute(Qt::WA_Resized, false);
}

void TCustomForm::FrameChanged() {
  if (!wanted_ || !isVisible()) return;
  Place();
  // Placed with its frame: from now on the place is the user's.
  if (!wm::FrameExtents(this).isNull()) wanted_.reset();
}

void TCustomForm::SetShowInTaskbar(bool show) {
  if (show == show_in_taskbar_) return;
  show_in_taskbar_ = show;
  if (isVisible()) wm::SetSkipTaskbar(this, !show, true);
}

void TCustomForm::SetOnAllDesktops(bool all) {
  if (all == on_all_desktops_) return;
  on_all_desktops_ = all;
  if (isVisible()) wm::SetOnAllDesktops(this, all, true);
}

void TCustomForm::Show() {
  if (!isVisible()) {
    show();
    // A window the user opens takes the keyboard. The window manager does not always give it a
    // newly mapped window (openbox keeps it where the user clicked last), so it is asked to;
    // a form that asks to be shown without activating (a desktop gauge) is left alone.
    if (!testAttribute(Qt::WA_ShowWithoutActivating)) activateWindow();
    return;
  }
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

void TCustomForm::EnsureControls() {
  if (controls_created_) return;
  controls_created_ = true;
  CreateControls();
}

void TCustomForm::setVisible(bool visible) {
  if (visible) EnsureControls();
  QDialog::setVisible(visible);
}

void TCustomForm::done(int result) {
  TCloseAction action = TCloseAction::caHide;
  // A failing handler is reported and the window closes all the same: a broken settings store
  // must not keep the user from closing the program.
  if (OnClose) RunHandler([&] { OnClose(this, action); });
  switch (action) {
    case TCloseAction::caNone:
      return;
    case TCloseAction::caMinimize:
      showMinimized();
      return;
    case TCloseAction::caFree:
      deleteLater();
      break;
    case TCloseAction::caHide:
      break;
  }
  QDialog::done(result);
}

void TCustomForm::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) {
    if (!recreating_) {
      if (OnShow) RunHandler([this] { OnShow(this); });
      if (position_ == TPosition::poScreenCenter) CenterOnScreen();
    }
    // The window is not mapped yet, and the window manager forgot its states when it was hidden.
    wm::SetSkipTaskbar(this, !show_in_taskbar_, false);
    if (on_all_desktops_) wm::SetOnAllDesktops(this, true, false);
  }
  QDialog::showEvent(event);
}

void TCustomForm::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (event->spontaneous() || recreating_) return;
  wanted_.reset();
  if (OnHide) RunHandler([this] { OnHide(this); });
}

void TCustomForm::keyPressEvent(QKeyEvent* event) {
  // Escape closes a dialog box; any other form leaves the key to its controls.
  if (event->matches(QKeySequence::Cancel) && border_style_ != TFormBorderStyle::bsDialog) {
    event->ignore();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TCustomForm::nativeEvent(const QByteArray& event_type, void* message, qintptr* result) {
  // Placed after the window system has dealt with the event that announced the frame.
  if (wanted_ && wm::IsFrameChange(event_type, message))
    QMetaObject::invokeMethod(
        this, [this] { FrameChanged(); }, Qt::QueuedConnection);
  return QDialog::nativeEvent(event_type, message, result);
}

TForm::TForm(QWidget* owner) : TCustomForm(owner), handle_(WindowHandle(this)) {
  InstallWindowDefaults();
  SetWindowMethod(handle_, [this](TMessage& message) { WndProc(message); });
  auto* system_menu = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
  connect(system_menu, &QShortcut::activated, this, [this] {
    const QPoint at = mapToGlobal(QPoint(0, 0));
    ShowSystemMenu(at.x(), at.y());
  });
}

TForm::~TForm() {
  // Messages that still arrive while the form is taken down get the default handling.
  SetWindowMethod(handle_, nullptr);
}

void TForm::SetStayOnTop(bool on) {
  if (on == StayOnTop()) return;
  const bool shown = isVisible();
  const bool active = isActiveWindow();
  const QRect place = geometry();
  recreating_ = true;
  if (shown) hide();
  // On X11, Qt changes the style of the native window it has and the window loses its mark as a
  // drop target on the way. A native window made anew has every mark the first one had.
  if (testAttribute(Qt::WA_WState_Created)) destroy();
  setWindowFlag(Qt::WindowStaysOnTopHint, on);
  if (shown) {
    // The client area where it was: the new window has no frame yet to reckon from.
    setGeometry(place);
    show();
  }
  recreating_ = false;
  if (active) activateWindow();
}

void TForm::ShowSystemMenu(int x, int y) {
  HMENU menu = GetSystemMenu(handle_, FALSE);
  if (menu) TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, x, y, 0, handle_, nullptr);
}

void TForm::WndProc(TMessage& Message) {
  if (Message.Msg == WM_INITMENUPOPUP && HIWORD(static_cast<std::uintptr_t>(Message.LParam)) &&
      IsSystemMenu(handle_, reinterpret_cast<HMENU>(Message.WParam)))
    EnableSystemCommands(reinterpret_cast<HMENU>(Message.WParam));
  Message.Result = DefWindowProcA(handle_, Message.Msg, Message.WParam, Message.LParam);
}

void TForm::EnableSystemCommands(HMENU menu) {
  const bool sizeable = minimumSize() != maximumSize();
  const bool minimized = isMinimized();
  const bool maximized = isMaximized();
  const auto enable = [menu](UINT command, bool on) {
    EnableMenuItem(menu, command, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
  };
  enable(SC_RESTORE, minimized || maximized);
  enable(SC_MOVE, !maximized);
  enable(SC_SIZE, sizeable && !maximized && !minimized);
  enable(SC_MINIMIZE, windowFlags().testFlag(Qt::WindowMinimizeButtonHint) && !minimized);
  enable(SC_MAXIMIZE,
         sizeable && windowFlags().testFlag(Qt::WindowMaximizeButtonHint) && !maximized);
}

void TForm::contextMenuEvent(QContextMenuEvent* event) {
  const QPoint at = event->globalPos();
  if (event->modifiers() & Qt::ShiftModifier) {
    ShowSystemMenu(at.x(), at.y());
  } else if (PopupMenu) {
    PopupMenu->Popup(at.x(), at.y());
  } else {
    event->ignore();
    return;
  }
  event->accept();
}

int ScreenWidth() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().width() : 0;
}

int ScreenHeight() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().height() : 0;
}

}  // namespace vcl
