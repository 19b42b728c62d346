// An icon with a tooltip in the desktop's notification area, whose clicks become a click event, a
// double-click event and a popup menu.
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <string>

#include "platform/graphics/Picture.h"
#include "platform/menus/Menus.h"
#include "platform/messages/Messages.h"
#include "platform/notify/ShellNotify.h"
#include "platform/system/NotifyEvent.h"

namespace vcl {

enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftFlag : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16 };
using TShiftState = unsigned;

}  // namespace vcl

class TCustomWinTaskbar : public QObject {
 public:
  // The callback message of the icon's clicks (WM_USER + 123).
  static constexpr UINT kCallbackMessage = 1147;

  // owner must be a form (a top-level widget); any other owner raises vcl::Exception.
  explicit TCustomWinTaskbar(QObject* owner);
  // Removes the icon from the notification area.
  ~TCustomWinTaskbar() override;

  // The hidden window that receives the icon's callback messages.
  HWND Handle() const { return window_; }

 protected:
  virtual void DblClick();
  virtual void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y);
  virtual void MouseMove(vcl::TShiftState shift, int x, int y);
  virtual void MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y);

  // The tooltip; the notification area gets its first 63 bytes (never half a character).
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& hint);
  // The component's own picture. A change made to it in place is shown at the next refresh.
  vcl::TIcon* Icon() const { return icon_.get(); }
  // Copies icon's picture (null empties it).
  void SetIcon(const vcl::TIcon* icon);
  bool ShowIcon() const { return show_icon_; }
  void SetShowIcon(bool show);
  // Not owned; becomes null when the menu is destroyed. A desktop that opens an icon's menu itself
  // is given this one, kept in step with its items.
  vcl::TPopupMenu* PopUpMenu() const { return popup_menu_; }
  void SetPopUpMenu(vcl::TPopupMenu* menu);
  const vcl::TNotifyEvent& OnClick() const { return on_click_; }
  void SetOnClick(vcl::TNotifyEvent handler) { on_click_ = std::move(handler); }
  const vcl::TNotifyEvent& OnDblClick() const { return on_dbl_click_; }
  void SetOnDblClick(vcl::TNotifyEvent handler) { on_dbl_click_ = std::move(handler); }

  // The owning form's window.
  HWND OwnerWindow() const { return owner_window_; }

 private:
  // The one routine that calls the shell.
  void Refresh();
  void WndProc(TMessage& message);

  std::string hint_;
  std::unique_ptr<vcl::TIcon> icon_;
  bool show_icon_ = false;
  QPointer<vcl::TPopupMenu> popup_menu_;
  vcl::TNotifyEvent on_click_;
  vcl::TNotifyEvent on_dbl_click_;
  HWND owner_window_ = nullptr;
  HWND window_ = nullptr;
  NOTIFYICONDATAA data_{};
  // The handle given to the shell, a copy of Icon's that lives until the shell has the next one
  // or the icon leaves the notification area, whatever becomes of Icon meanwhile.
  HICON shown_icon_ = nullptr;
};

class TWinTaskbar : public TCustomWinTaskbar {
 public:
  using TCustomWinTaskbar::TCustomWinTaskbar;

  using TCustomWinTaskbar::Hint;
  using TCustomWinTaskbar::Icon;
  using TCustomWinTaskbar::OnClick;
  using TCustomWinTaskbar::OnDblClick;
  using TCustomWinTaskbar::PopUpMenu;
  using TCustomWinTaskbar::SetHint;
  using TCustomWinTaskbar::SetIcon;
  using TCustomWinTaskbar::SetOnClick;
  using TCustomWinTaskbar::SetOnDblClick;
  using TCustomWinTaskbar::SetPopUpMenu;
  using TCustomWinTaskbar::SetShowIcon;
  using TCustomWinTaskbar::ShowIcon;

 protected:
  // A left double-click raises OnClick at the first release, OnDblClick at the second press and
  // nothing at the second release; the popup menu opens on the right button's press.
  void DblClick() override;
  void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
  void MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;

 private:
  bool double_click_ = false;
};
