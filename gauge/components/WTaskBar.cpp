/*
 * Keeps one icon in the notification area and turns its mouse messages into virtual calls. The
 * shell posts each event to a hidden window; WndProc decodes it and calls DblClick, MouseDown,
 * MouseMove or MouseUp, which TWinTaskbar overrides to raise events and open the menu. The setters
 * for hint, icon and visibility change the shared data_ record and end in Refresh, which adds,
 * updates or removes the icon.
 */
#include "gauge/components/WTaskBar.h"

#include <QWidget>
#include <cstring>

#include "platform/graphics/Icon.h"
#include "platform/messages/WindowFunctions.h"
#include "platform/text/Utf8.h"
#include "platform/vcl/SysUtils.h"

namespace {

// The tooltip field holds 63 bytes and its terminator.
void CopyTip(char (&tip)[64], const std::string& text) { text::CopyCut(text, tip, sizeof tip); }

// Runs in the constructor's initializer list, so a wrong owner throws before the hidden window is
// allocated and there is nothing to release.
HWND FormWindow(QObject* owner) {
  auto* form = qobject_cast<QWidget*>(owner);
  if (!form || !form->isWindow())
    throw vcl::Exception("TWinTaskbar: the owner must be a form, a top-level window");
  return WindowHandle(form);
}

}  // namespace

TCustomWinTaskbar::TCustomWinTaskbar(QObject* owner)
    : QObject(owner), icon_(std::make_unique<vcl::TIcon>()), owner_window_(FormWindow(owner)) {
  window_ = AllocateHWnd([this](TMessage& message) { WndProc(message); });
  data_.cbSize = NOTIFYICONDATAA_V1_SIZE;
  data_.hWnd = window_;
  data_.uID = 0;
  data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data_.uCallbackMessage = kCallbackMessage;
  data_.hIcon = nullptr;
  CopyTip(data_.szTip, hint_);
}

TCustomWinTaskbar::~TCustomWinTaskbar() {
  // The icon goes first because the shell identifies it by window_ and uID, so the window must
  // still exist; Refresh also destroys the handle copy here.
  SetShowIcon(false);
  if (popup_menu_) popup_menu_->OnStandingMenu = nullptr;
  notify::SetIconMenu(window_, data_.uID, nullptr);
  DeallocateHWnd(window_);
}

void TCustomWinTaskbar::SetPopUpMenu(vcl::TPopupMenu* menu) {
  // The old menu must stop reporting its changes, or it would go on replacing the new menu under
  // the same icon id.
  if (popup_menu_ && popup_menu_ != menu) popup_menu_->OnStandingMenu = nullptr;
  popup_menu_ = menu;
  // Copied to locals so that the lambda holds plain values and not a pointer to this component.
  const HWND window = window_;
  const UINT id = data_.uID;
  if (menu)
    menu->OnStandingMenu = [window, id](QMenu* standing) {
      notify::SetIconMenu(window, id, standing);
    };
  notify::SetIconMenu(window, id, menu ? menu->StandingMenu() : nullptr);
}

void TCustomWinTaskbar::Refresh() {
  if (show_icon_ && !icon_->Empty()) {
    // A non-null data_.hIcon means that the icon is already in the area: the first pass adds it,
    // later ones modify it.
    const bool shown = data_.hIcon != nullptr;
    HICON previous = shown_icon_;
    shown_icon_ = icon_->CopyHandle();
    data_.hIcon = shown_icon_;
    Shell_NotifyIconA(shown ? NIM_MODIFY : NIM_ADD, &data_);
    // Destroyed only after the call above has handed the shell its replacement.
    if (previous) DestroyIcon(previous);
  } else {
    data_.hIcon = nullptr;
    Shell_NotifyIconA(NIM_DELETE, &data_);
    if (shown_icon_) DestroyIcon(shown_icon_);
    shown_icon_ = nullptr;
  }
}

void TCustomWinTaskbar::SetHint(const std::string& hint) {
  if (hint != hint_) {
    CopyTip(data_.szTip, hint);
    Refresh();
  }
  hint_ = hint;
}

void TCustomWinTaskbar::SetIcon(const vcl::TIcon* icon) {
  icon_->Assign(icon);
  Refresh();
}

void TCustomWinTaskbar::SetShowIcon(bool show) {
  show_icon_ = show;
  Refresh();
}

void TCustomWinTaskbar::WndProc(TMessage& message) {
  POINT pointer{};
  // The callback message carries the icon's id and the mouse message but no coordinates, so the
  // position is read from the cursor, in screen coordinates.
  GetCursorPos(&pointer);
  if (message.Msg != kCallbackMessage) {
    message.Result = DefWindowProcA(window_, message.Msg, message.WParam, message.LParam);
    return;
  }
  const int x = pointer.x, y = pointer.y;
  switch (message.LParam) {
    case WM_MOUSEMOVE:
      MouseMove(0, x, y);
      break;
    case WM_LBUTTONDOWN:
      MouseDown(vcl::mbLeft, 0, x, y);
      break;
    case WM_LBUTTONUP:
      MouseUp(vcl::mbLeft, 0, x, y);
      break;
    case WM_RBUTTONDOWN:
      MouseDown(vcl::mbRight, 0, x, y);
      break;
    case WM_RBUTTONUP:
      MouseUp(vcl::mbRight, 0, x, y);
      break;
    case WM_MBUTTONDOWN:
      MouseDown(vcl::mbMiddle, 0, x, y);
      break;
    case WM_MBUTTONUP:
      MouseUp(vcl::mbMiddle, 0, x, y);
      break;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
      DblClick();
      break;
    default:
      break;
  }
}

void TCustomWinTaskbar::DblClick() {
  // The handler runs from a local copy, so it may replace or clear the event property while it is
  // running.
  if (const vcl::TNotifyEvent handler = on_dbl_click_) handler(this);
}

void TCustomWinTaskbar::MouseDown(vcl::TMouseButton, vcl::TShiftState, int, int) {}
void TCustomWinTaskbar::MouseMove(vcl::TShiftState, int, int) {}
void TCustomWinTaskbar::MouseUp(vcl::TMouseButton, vcl::TShiftState, int, int) {}

void TWinTaskbar::DblClick() {
  const vcl::TNotifyEvent handler = OnDblClick();
  if (!handler) return;
  // Set before the handler runs, so that the release ending the double-click is swallowed in
  // MouseUp. Without a handler it stays false, and that release raises OnClick as well.
  double_click_ = true;
  SetForegroundWindow(OwnerWindow());
  handler(this);
}

void TWinTaskbar::MouseDown(vcl::TMouseButton button, vcl::TShiftState, int x, int y) {
  vcl::TPopupMenu* menu = PopUpMenu();
  if (button != vcl::mbRight || !menu) return;
  // The menu's commands may destroy this component: keep what is needed afterwards.
  const HWND form = OwnerWindow();
  // The form must be in the foreground for the menu to close when the user clicks elsewhere; the
  // empty message posted afterwards completes the same arrangement.
  SetForegroundWindow(form);
  menu->Popup(x, y);
  PostMessageA(form, WM_USER, 0, 0);
}

void TWinTaskbar::MouseUp(vcl::TMouseButton button, vcl::TShiftState, int, int) {
  if (button != vcl::mbLeft) return;
  if (double_click_) {
    double_click_ = false;
    return;
  }
  const vcl::TNotifyEvent handler = OnClick();
  if (!handler) return;
  SetForegroundWindow(OwnerWindow());
  handler(this);
}
