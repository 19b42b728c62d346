// What the thread class shares with the sleeps and the priority calls; not for callers.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/system/MainThread.h"
#include "platform/system/WinBase.h"

namespace sys::detail {

// A thread as the priority calls see it: its kernel id and the level last set.
struct ThreadRecord {
  std::atomic<pid_t> tid{0};
  std::atomic<int> level{THREAD_PRIORITY_NORMAL};
};

// The state of a vcl::TThread that its own thread's blocking calls consult.
struct ThreadControl {
  std::mutex mutex;
  std::condition_variable cv;
  bool suspended = true;
  bool stopping = false;
  // The hand-over in progress, so that stopping can cancel it.
  std::shared_ptr<MainThreadCall> pending;
  // A timer (timerfd) that the main thread sets when a handed-over call has run, so that the sleep
  // after it ends at the right time without the thread being woken to start it; -1 if none.
  int due_timer = -1;

  ThreadControl() = default;
  ThreadControl(const ThreadControl&) = delete;
  ThreadControl& operator=(const ThreadControl&) = delete;
  ~ThreadControl() {
    if (due_timer >= 0) close(due_timer);
  }
};

// Set on a TThread's own thread for its lifetime; null on other threads.
extern thread_local ThreadControl* current_control;
extern thread_local ThreadRecord* current_record;

}  // namespace sys::detail
