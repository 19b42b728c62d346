// The class library's forms as top-level Qt windows.
//
// TCustomForm is what every form has: its border and title-bar buttons, its font, a size and place
// in design pixels, centring on the screen, show and hide events, modal and modeless showing, and
// whether the taskbar lists it. Left, Top, Width and Height are the outer edges of the frame that
// the window manager draws, ClientWidth and ClientHeight the inside. A frame is known only once the
// window manager has framed the window, so a form that was placed before keeps its wanted place
// and takes it again, to the pixel, when its frame arrives.
// A form is a QDialog because any form of the class library can be shown modally and has a default
// button that Enter presses.
//
// TForm adds what a program's main window needs:
// - its window handle (messages' WindowHandle) delivers every message to WndProc, which a form
//   overrides to handle window messages and passes the rest on to the default handling;
// - the stay-on-top style can be switched while the window is shown: the form gets a new native
//   window with the new style and keeps its place, its widgets and their handles;
// - a right click shows PopupMenu; the window's system menu (GetSystemMenu) shows on Alt+Space and
//   on a right click with Shift held, since the window manager owns the title bar's menu.
#pragma once

#include <QDialog>
#include <QFont>
#include <QPoint>
#include <functional>
#include <optional>
#include <string>

#include "platform/messages/Messages.h"
#include "platform/system/NotifyEvent.h"

namespace vcl {

class TPopupMenu;

// The forms' font size as the class library gives it (Font.Height): pixels at 96 dots per inch,
// negative for the height of the characters alone. -11 is 8 points.
inline constexpr int kFormFontHeight = -11;

// A font of the forms by the class library's name and height. A Windows name maps to an installed
// family that stands in for it; a name that the screen's font list lacks (ScreenFonts), such as
// "Tahoma" where neither it nor a stand-in is installed, falls back to "MS Sans Serif".
QFont FormFont(const std::string& name, int height = kFormFontHeight, bool bold = false);

// bsSingle and bsDialog cannot be sized by the user (SetClientSize fixes their size); a dialog
// border has the close box alone, and Escape closes its form. bsNone has neither frame nor title
// bar: the client area is the whole window, and its size is fixed.
enum class TFormBorderStyle { bsSizeable, bsSingle, bsDialog, bsNone };
// The buttons of the title bar: without the system menu there is no close box either.
enum TBorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4 };
using TBorderIcons = unsigned;
// poDesigned keeps the place the form was given; poScreenCenter centres it each time it is shown.
enum class TPosition { poDesigned, poScreenCenter };

enum class TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(QObject* Sender, TCloseAction& Action)>;

class TCustomForm : public QDialog {
 public:
  // The font is "MS Sans Serif" at kFormFontHeight, the border sizeable with every border icon.
  explicit TCustomForm(QWidget* owner = nullptr);

  // Set before the form is first shown: Qt takes a shown window down to change its style.
  TFormBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TFormBorderStyle style);
  TBorderIcons BorderIcons() const { return border_icons_; }
  void SetBorderIcons(TBorderIcons icons);

  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  int ClientWidth() const { return width(); }
  int ClientHeight() const { return height(); }
  // Puts the frame's top left corner at left, top.
  void SetLeft(int left) { SetLeftTop(left, Top()); }
  void SetTop(int top) { SetLeftTop(Left(), top); }
  void SetLeftTop(int left, int top);
  // A form whose border cannot be sized keeps this size.
  void SetClientSize(int width, int height);

  TPosition Position() const { return position_; }
  void SetPosition(TPosition position) { position_ = position; }
  // The frame's left edge at screen width div 2 - Width div 2, its top edge likewise.
  void CenterOnScreen();

  bool ShowInTaskbar() const { return show_in_taskbar_; }
  void SetShowInTaskbar(bool show);

  // Whether the form shows on every desktop (workspace) of the window manager, or on the one
  // where it was shown (the default).
  bool OnAllDesktops() const { return on_all_desktops_; }
  void SetOnAllDesktops(bool all);

  // Modeless: shows a hidden form; a form already shown only comes to the front.
  void Show();
  // Shows the form and returns once it has closed, with its modal result.
  int ShowModal() { return exec(); }

  // Raised each time the form goes from hidden to shown, before the window system shows it, and
  // from shown to hidden. A failing handler is reported and the form shows or hides all the same.
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  // Raised when the form is about to close, whatever closes it; caHide (the default) hides it,
  // caNone keeps it open, caFree deletes it, caMinimize minimizes it.
  TCloseEvent OnClose;

  // Every way of closing ends here: the close box, close(), accept(), reject(), Escape.
  void done(int result) override;

  // Builds the controls of a form that makes them in CreateControls, once. Showing the form calls
  // it first; code that reaches a hidden form's controls calls it too.
  void EnsureControls();
  bool ControlsCreated() const { return controls_created_; }

 protected:
  // A form made at start-up that may never be opened makes its controls here rather than in its
  // constructor: until then it costs no widget code, fonts or glyph caches in a program that
  // runs all day.
  virtual void CreateControls() {}
  void setVisible(bool visible) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool nativeEvent(const QByteArray& event_type, void* message, qintptr* result) override;

  // While set, the form is being taken down and shown again with a new native window: it stays
  // where it is, and neither OnShow nor OnHide runs.
  bool recreating_ = false;

 private:
  struct Wanted {
    bool centred = false;
    QPoint outer;  // the frame's top left corner, unless centred
  };

  void ApplyBorder();
  void Place();
  void FrameChanged();

  TFormBorderStyle border_style_ = TFormBorderStyle::bsSizeable;
  TBorderIcons border_icons_ = biSystemMenu | biMinimize | biMaximize;
  TPosition position_ = TPosition::poDesigned;
  bool show_in_taskbar_ = true;
  bool on_all_desktops_ = false;
  bool controls_created_ = false;
  // The place that was asked for and is taken again once the window manager frames the window.
  std::optional<Wanted> wanted_;
};

class TForm : public TCustomForm {
 public:
  explicit TForm(QWidget* owner = nullptr);
  ~TForm() override;

  HWND Handle() const { return handle_; }

  bool StayOnTop() const { return windowFlags().testFlag(Qt::WindowStaysOnTopHint); }
  void SetStayOnTop(bool on);

  // Shown on a right click in the form or in a control that has no menu of its own.
  TPopupMenu* PopupMenu = nullptr;

  // Shows the window's system menu with its top left corner at x, y (screen pixels) and returns
  // when it has closed; the choice reaches WndProc as WM_SYSCOMMAND.
  void ShowSystemMenu(int x, int y);

 protected:
  // The default: before the system menu opens, its standard commands are enabled as the window's
  // state and style allow; then DefWindowProcA.
  virtual void WndProc(TMessage& Message);

  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void EnableSystemCommands(HMENU menu);

  HWND handle_;
};

// The primary screen's size in pixels (the class library's Screen.Width and Screen.Height).
int ScreenWidth();
int ScreenHeight();

}  // namespace vcl
