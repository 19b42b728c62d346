/*
 * Starts the Qt application, runs its event loop and lets another copy of the program bring this
 * one's windows forward. Initialize settles the platform, checks the display and only then creates
 * the QApplication. Listening needs both a title and a Qt application, so Initialize and SetTitle
 * each end in Listen, and either may come first.
 */
#include "platform/vcl_forms/Application.h"

#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/layout/Layout.h"
#include "platform/messages/Messages.h"
#include "platform/system/InstanceChannel.h"
#include "platform/vcl_forms/Forms.h"

namespace vcl {
namespace {

TApplication the_application;

// Whether Qt finds the display it is asked for: without one, its X11 platform ends the process
// with an abort and a core dump. Platforms other than X11 (offscreen, Wayland) are Qt's to check.
bool DisplayReachable(std::string* why) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  // Only the first three characters are compared, since the platform name may be followed by
  // options.
  if (platform && *platform && std::string_view(platform).substr(0, 3) != "xcb") return true;
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    if ((!platform || !*platform) && std::getenv("WAYLAND_DISPLAY")) return true;
    *why = "DISPLAY is not set";
    return false;
  }
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool reached = xcb_connection_has_error(connection) == 0;
  // XCB hands back a connection object even on failure, and it has to be released in both cases.
  xcb_disconnect(connection);
  if (!reached) *why = std::string("cannot connect to the display ") + display;
  return reached;
}

}  // namespace

TApplication* const Application = &the_application;

void PreferX11Platform() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const char* display = std::getenv("DISPLAY");
  if ((!platform || !*platform) && std::getenv("WAYLAND_DISPLAY") && display && *display)
    setenv("QT_QPA_PLATFORM", "xcb", 1);
}

TApplication::~TApplication() {
  // The pointer is already null if the Qt application went first and took its child listener
  // along, so nothing is deleted twice.
  if (listener_) delete listener_.data();
}

void TApplication::Initialize() {
  if (!QCoreApplication::instance()) {
    PreferX11Platform();
    // QApplication keeps referring to argc and argv, so they and the string behind them are static
    // and outlive this call.
    static std::string program = ExeName();
    std::string why;
    if (!DisplayReachable(&why)) {
      const std::size_t slash = program.rfind('/');
      std::fprintf(stderr, "%s: there is no display to show its windows on (%s).\n",
                   program.substr(slash == std::string::npos ? 0 : slash + 1).c_str(),
                   why.c_str());
      std::exit(1);
    }
    static int argc = 1;
    static char* argv[] = {program.data(), nullptr};
    // Never deleted: windows and components may outlive main's locals until the process ends.
    new QApplication(argc, argv);
  }
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    gui->setQuitOnLastWindowClosed(false);
  Listen();
}

void TApplication::SetTitle(const std::string& title) {
  // Without a listener the same title still goes on to Listen, for example when it was first set
  // before a Qt application existed.
  if (title == title_ && listener_) return;
  title_ = title;
  if (QCoreApplication::instance())
    QCoreApplication::setApplicationName(QString::fromStdString(title));
  Listen();
}

void TApplication::Listen() {
  // Deleting the listener also clears the QPointer, so an empty title leaves the application with
  // none.
  if (listener_) delete listener_.data();
  if (title_.empty() || !QCoreApplication::instance()) return;
  listener_ = new sys::InstanceListener(
      sys::InstanceSocketPath("TApplication", title_), [this] { RaiseVisibleWindows(); },
      QCoreApplication::instance());
}

bool TApplication::Listening() const { return listener_ && listener_->Listening(); }

void TApplication::RaiseVisibleWindows() {
  QWidget* main = main_form_ && main_form_->isVisible() ? main_form_ : nullptr;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // The main form is left for after the loop so that it ends up on top; open popups are not
    // touched.
    if (window == main || !window->isVisible() || window->windowType() == Qt::Popup) continue;
    window->raise();
    window->activateWindow();
  }
  if (main) {
    main->raise();
    main->activateWindow();
  }
  if (OnRaiseRequest) OnRaiseRequest();
}

void TApplication::Run() {
  // quit has no effect before exec runs, so the flag is what keeps an earlier Terminate from being
  // lost.
  if (terminated_ || !QCoreApplication::instance()) return;
  if (show_main_form_ && main_form_) main_form_->Show();
  QCoreApplication::exec();
}

void TApplication::Terminate() {
  terminated_ = true;
  QCoreApplication::quit();
}

HWND TApplication::Handle() {
  // Allocated on the first call; later calls return the same handle.
  if (!handle_) handle_ = AllocateHWnd(nullptr);
  return handle_;
}

std::string TApplication::ExeName() const { return layout::ProgramFile(); }

}  // namespace vcl
