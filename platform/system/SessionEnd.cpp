/*
 * Turns SIGTERM and SIGHUP into a call from the Qt event loop. The signal handler only writes a
 * byte to a pipe, because little else is allowed in signal context; a socket notifier on the read
 * end then runs the stored function. The pipe and notifier are kept when handlers are replaced.
 */
#include "platform/system/SessionEnd.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <csignal>

namespace sys {
namespace {

int wake_pipe[2] = {-1, -1};
std::atomic<bool> signalled{false};
std::function<void()>* current_handler = nullptr;
QSocketNotifier* notifier = nullptr;

extern "C" void OnSignal(int signal_number) {
  // A second signal: the first one's handler did not end the program.
  if (signalled.exchange(true)) {
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
    // The signal is blocked while its own handler runs, so the raised one takes its default action
    // once this returns.
    return;
  }
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(wake_pipe[1], &byte, 1);
}

void Install(void (*action)(int)) {
  struct sigaction sa {};
  sa.sa_handler = action;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
}

}  // namespace

void OnSessionEnd(std::function<void()> handler) {
  if (!handler) {
    Install(SIG_DFL);
    delete current_handler;
    current_handler = nullptr;
    return;
  }
  if (!current_handler) current_handler = new std::function<void()>;
  *current_handler = std::move(handler);
  if (wake_pipe[0] < 0 && ::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  if (!notifier && QCoreApplication::instance()) {
    notifier =
        new QSocketNotifier(wake_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
      char buffer[16];
      // Emptied until the non-blocking read fails; a leftover byte would activate the notifier
      // again.
      while (::read(wake_pipe[0], buffer, sizeof buffer) > 0) {
      }
      if (current_handler && *current_handler) (*current_handler)();
    });
    QObject::connect(notifier, &QObject::destroyed, [] { notifier = nullptr; });
  }
  // Cleared before installing, so that the next signal counts as a first one.
  signalled = false;
  Install(OnSignal);
}

}  // namespace sys
