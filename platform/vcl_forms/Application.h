// The class library's application object: the program's title, its main form, its message loop
// and the application window through which another copy of the program reaches this one.
//
// The application window has no window on Linux: Handle() is a window handle that nothing shows
// (our forms carry no taskbar button of their own choosing, so there is none to hide), and
// ShowWindow(Handle(), SW_HIDE) is accepted and does nothing. What the window is for, being found
// by another copy with FindWindowA("TApplication", title), is done by a local socket named after
// the title (platform/system/InstanceChannel.h): once the title is set, the application listens
// there, and a request that comes in raises and activates every visible top-level window, the main
// form last. Hidden windows stay hidden.
#pragma once

#include <QPointer>
#include <functional>
#include <string>

#include "platform/win/WinDef.h"

namespace sys {
class InstanceListener;
}

namespace vcl {

class TCustomForm;

class TApplication {
 public:
  TApplication() = default;
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Makes the program's Qt application if there is none yet (it lives until the program ends), on
  // X11 also under a Wayland session, since a Wayland client cannot place its own windows. The
  // program then ends only through Terminate: hiding or closing its last window does not end it.
  // Without a display to connect to, it says so on stderr and the process exits with 1.
  void Initialize();

  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title);

  TCustomForm* MainForm() const { return main_form_; }
  void SetMainForm(TCustomForm* form) { main_form_ = form; }

  // Whether Run shows the main form when the loop starts (true unless changed).
  bool ShowMainForm() const { return show_main_form_; }
  void SetShowMainForm(bool show) { show_main_form_ = show; }

  // Runs the event loop until Terminate; returns at once when Terminate came first.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }

  // The application window; valid for the whole run.
  HWND Handle();

  // The running program file's full path.
  std::string ExeName() const;

  // Whether another copy can reach this one: the title is set and no other process listens under
  // it.
  bool Listening() const;

  // Runs after a request from another copy has raised the visible windows.
  std::function<void()> OnRaiseRequest;

 private:
  void Listen();
  void RaiseVisibleWindows();

  std::string title_;
  TCustomForm* main_form_ = nullptr;
  bool show_main_form_ = true;
  bool terminated_ = false;
  HWND handle_ = nullptr;
  // Belongs to the Qt application, which may go first.
  QPointer<sys::InstanceListener> listener_;
};

// The program's application object.
extern TApplication* const Application;

// For a program whose windows stay on top or sit at a stored place, before its Qt application is
// made: under a Wayland session with an X server beside it (XWayland), Qt is asked for its X11
// platform, since a Wayland client can neither place its windows nor keep one above the others.
// A platform the user named in QT_QPA_PLATFORM is left as it is.
void PreferX11Platform();

}  // namespace vcl
