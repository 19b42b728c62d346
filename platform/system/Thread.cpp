#include "platform/system/Thread.h"

#include <sched.h>
#include <unistd.h>

#include <chrono>

#include "platform/system/ThreadInternal.h"

using sys::detail::ThreadControl;
using sys::detail::ThreadRecord;

namespace {

// Waits while the thread is suspended; false once it is being stopped.
bool WaitWhileSuspended(ThreadControl& control, std::unique_lock<std::mutex>& lock) {
  control.cv.wait(lock, [&] { return control.stopping || !control.suspended; });
  return !control.stopping;
}

}  // namespace

DWORD SleepEx(DWORD milliseconds, BOOL /*alertable*/) {
  using Clock = std::chrono::steady_clock;
  const bool forever = milliseconds == INFINITE;
  const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
  if (milliseconds == 0) sched_yield();
  if (ThreadControl* control = sys::detail::current_control) {
    std::unique_lock lock(control->mutex);
    while (WaitWhileSuspended(*control, lock)) {
      if (forever) {
        control->cv.wait(lock);
      } else if (Clock::now() >= end) {
        break;
      } else {
        control->cv.wait_until(lock, end);
      }
    }
    return 0;
  }
  if (forever) {
    for (;;) pause();
  }
  std::this_thread::sleep_until(end);
  return 0;
}

void Sleep(DWORD milliseconds) { SleepEx(milliseconds, FALSE); }

namespace vcl {

int Win32Priority(TThreadPriority priority) {
  static constexpr int kLevels[] = {THREAD_PRIORITY_IDLE,         THREAD_PRIORITY_LOWEST,
                                    THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL,
                                    THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST,
                                    THREAD_PRIORITY_TIME_CRITICAL};
  return kLevels[priority];
}

TThread::TThread()
    : control_(std::make_shared<ThreadControl>()), record_(std::make_unique<ThreadRecord>()) {
  thread_ = std::thread([this] { Run(); });
  // The kernel id must be known before anyone sets the priority.
  std::unique_lock lock(control_->mutex);
  control_->cv.wait(lock, [this] { return record_->tid.load() != 0; });
}

TThread::~TThread() { StopAndJoin(); }

void TThread::Run() {
  sys::detail::current_control = control_.get();
  sys::detail::current_record = record_.get();
  {
    std::unique_lock lock(control_->mutex);
    record_->tid = gettid();
    control_->cv.notify_all();
    if (!WaitWhileSuspended(*control_, lock)) {
      finished_ = true;
      return;
    }
  }
  try {
    Execute();
  } catch (...) {
    fatal_exception_ = std::current_exception();
  }
  finished_ = true;
}

void TThread::Suspend() {
  std::lock_guard lock(control_->mutex);
  control_->suspended = true;
}

void TThread::Resume() {
  {
    std::lock_guard lock(control_->mutex);
    control_->suspended = false;
  }
  control_->cv.notify_all();
}

bool TThread::Suspended() const {
  std::lock_guard lock(control_->mutex);
  return control_->suspended;
}

void TThread::Terminate() { terminated_ = true; }

bool TThread::Finished() const { return finished_.load(); }

std::exception_ptr TThread::FatalException() const {
  return finished_.load() ? fatal_exception_ : nullptr;
}

TThreadPriority TThread::Priority() const { return priority_; }

void TThread::SetPriority(TThreadPriority priority) {
  priority_ = priority;
  ::SetThreadPriority(Handle(), Win32Priority(priority));
}

HANDLE TThread::Handle() const { return record_.get(); }

void TThread::Synchronize(const std::function<void()>& method) {
  if (sys::IsMainThread()) {
    method();
    return;
  }
  ThreadControl& control = *control_;
  {
    std::unique_lock lock(control.mutex);
    if (!WaitWhileSuspended(control, lock)) return;
  }
  auto call = sys::MainThreadCall::Post(method);
  {
    std::lock_guard lock(control.mutex);
    if (control.stopping) {
      call->Cancel();
    } else {
      control.pending = call;
    }
  }
  const bool ran = call->Wait();
  {
    std::lock_guard lock(control.mutex);
    control.pending.reset();
  }
  if (ran && call->Error()) std::rethrow_exception(call->Error());
}

void TThread::StopAndJoin() {
  if (!thread_.joinable()) return;
  terminated_ = true;
  std::shared_ptr<sys::MainThreadCall> pending;
  {
    std::lock_guard lock(control_->mutex);
    control_->stopping = true;
    pending = control_->pending;
  }
  control_->cv.notify_all();
  if (pending) pending->Cancel();
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();  // a thread that ends itself cannot join itself
  } else {
    thread_.join();
  }
}

}  // namespace vcl
