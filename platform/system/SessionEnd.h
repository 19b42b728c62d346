// The end of the desktop session, as a program sees it on Linux: the session manager (or systemd,
// at log-out or shutdown) sends SIGTERM, and a closing terminal SIGHUP. Windows asks the main
// window instead (WM_QUERYENDSESSION); here the signal is turned into a call on the main thread.
#pragma once

#include <functional>

namespace sys {

// From now on SIGTERM and SIGHUP run handler on the main thread, from its event loop, instead of
// killing the process. The handler is expected to end the program; a second signal ends the
// process at once, so a handler that hangs, or an event loop that no longer runs, never keeps a
// session from ending. Needs the application object; a later call replaces the handler, and an
// empty handler gives the signals back their default.
void OnSessionEnd(std::function<void()> handler);

}  // namespace sys
