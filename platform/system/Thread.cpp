/*
 * Runs a worker thread whose suspension and stopping take hold at its own blocking calls. The
 * sleeps and hand-overs consult the flags in ThreadControl, guarded by its mutex and announced
 * through its condition variable; Run sets thread-local pointers so that the free SleepEx can find
 * them. The constructor starts the thread and waits for its kernel id, Run holds it until the
 * first Resume, and StopAndJoin releases it from these waits before joining.
 */
#include "platform/system/Thread.h"

#include <sched.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

#include "platform/system/ThreadInternal.h"

using sys::detail::ThreadControl;
using sys::detail::ThreadRecord;

namespace {

// Waits while the thread is suspended; false once it is being stopped.
bool WaitWhileSuspended(ThreadControl& control, std::unique_lock<std::mutex>& lock) {
  // The wait gives up the mutex while it blocks, so Resume and StopAndJoin can change the flags.
  // Stopping wins over suspended, or a suspended thread could not be joined.
  control.cv.wait(lock, [&] { return control.stopping || !control.suspended; });
  return !control.stopping;
}

// Sets the due timer to go off after milliseconds (0: at once).
void SetDue(int timer, DWORD milliseconds) {
  // A zero time would disarm it: "at once" is one nanosecond.
  const std::int64_t ns = milliseconds ? std::int64_t{milliseconds} * 1000000 : 1;
  // it_interval stays zero, so the timer fires once. 1500 ms is 1,500,000,000 ns, set as 1 s and
  // 500,000,000 ns; the 64-bit product holds the largest DWORD too.
  itimerspec when{};
  when.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
  when.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
  timerfd_settime(timer, 0, &when, nullptr);
}

}  // namespace

DWORD SleepEx(DWORD milliseconds, BOOL /*alertable*/) {
  using Clock = std::chrono::steady_clock;
  const bool forever = milliseconds == INFINITE;
  const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
  if (milliseconds == 0) sched_yield();
  if (ThreadControl* control = sys::detail::current_control) {
    std::unique_lock lock(control->mutex);
    // Each wake-up, spurious ones included, checks suspension first and the clock second.
    // Sleep(100) suspended at 30 ms ends at 100 if resumed at 60, but at 250 if resumed then.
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
  // Indexed by the enum's value, so the order must match TThreadPriority: tpHigher is 4 and gives
  // THREAD_PRIORITY_ABOVE_NORMAL.
  static constexpr int kLevels[] = {THREAD_PRIORITY_IDLE,         THREAD_PRIORITY_LOWEST,
                                    THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL,
                                    THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST,
                                    THREAD_PRIORITY_TIME_CRITICAL};
  return kLevels[priority];
}

TThread::TThread()
    : control_(std::make_shared<ThreadControl>()), record_(std::make_unique<ThreadRecord>()) {
  control_->due_timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  // Started after control_ and record_ exist, since Run uses both at once. The wait below lets go
  // of the mutex that Run needs to publish the id.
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
    // Stored before finished_ is set: FatalException reads it only after seeing finished_ true.
    fatal_exception_ = std::current_exception();
  }
  finished_ = true;
}

void TThread::Suspend() {
  std::lock_guard lock(control_->mutex);
  // No notification is needed: a sleeping thread sees the flag when its wait ends and stays there.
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
    // If StopAndJoin took the mutex first, it found no pending call to cancel, so this thread
    // cancels its own; otherwise it finds the one stored here.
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

void TThread::SynchronizeThenSleep(const std::function<void()>& method,
                                   const std::function<DWORD()>& milliseconds) {
  ThreadControl& control = *control_;
  if (sys::IsMainThread() || control.due_timer < 0) {
    Synchronize(method);
    SleepEx(milliseconds(), FALSE);
    return;
  }
  {
    std::unique_lock lock(control.mutex);
    if (!WaitWhileSuspended(control, lock)) return;
  }
  const int due = control.due_timer;
  const itimerspec disarmed{};
  // Setting the timer also clears an expiration left unread, which would end the coming read at
  // once. This must precede Post, as the main thread may set the timer as soon as the call is
  // posted.
  timerfd_settime(due, 0, &disarmed, nullptr);
  // A call that raised or was cancelled ends the sleep at once.
  auto call = sys::MainThreadCall::Post(method, [due, milliseconds](bool cleanly) {
    SetDue(due, cleanly ? milliseconds() : 0);
  });
  {
    std::lock_guard lock(control.mutex);
    if (control.stopping) {
      call->Cancel();
    } else {
      control.pending = call;
    }
  }
  std::uint64_t expirations = 0;
  while (read(due, &expirations, sizeof expirations) < 0 && errno == EINTR) {
  }
  {
    std::lock_guard lock(control.mutex);
    control.pending.reset();
  }
  if (const std::exception_ptr error = call->Error()) std::rethrow_exception(error);
  // A suspension that came during the sleep holds here, as at the end of SleepEx.
  std::unique_lock lock(control.mutex);
  WaitWhileSuspended(control, lock);
}

void TThread::StopAndJoin() {
  if (!thread_.joinable()) return;
  terminated_ = true;
  std::shared_ptr<sys::MainThreadCall> pending;
  {
    std::lock_guard lock(control_->mutex);
    control_->stopping = true;
    // The copy keeps the call alive for Cancel even if the thread resets its own reference
    // meanwhile.
    pending = control_->pending;
  }
  control_->cv.notify_all();
  if (pending) pending->Cancel();
  // Out of the sleep after a hand-over too.
  if (control_->due_timer >= 0) SetDue(control_->due_timer, 0);
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();  // a thread that ends itself cannot join itself
  } else {
    thread_.join();
  }
}

}  // namespace vcl
