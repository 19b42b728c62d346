/*
 * Queues a function as an event for the application object's thread and lets other threads wait
 * until it ends. Poster, runner, waiters and cancellers share one state under a mutex: it goes
 * from pending to running to done, or from either of the first two to cancelled. The step that
 * reaches an end state wakes the waiters and then runs the end callback.
 */
#include "platform/system/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace sys {
namespace {

// Owned by the queued event: when the event is dropped unrun (the application ends first), the
// call is cancelled so that no waiter hangs.
struct CancelUnlessRun {
  explicit CancelUnlessRun(std::shared_ptr<MainThreadCall> c) : call(std::move(c)) {}
  CancelUnlessRun(const CancelUnlessRun&) = delete;
  CancelUnlessRun& operator=(const CancelUnlessRun&) = delete;
  ~CancelUnlessRun() { call->Cancel(); }
  std::shared_ptr<MainThreadCall> call;
};

}  // namespace

bool IsMainThread() {
  const auto* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

std::shared_ptr<MainThreadCall> MainThreadCall::Post(std::function<void()> fn,
                                                     std::function<void(bool)> ended) {
  auto call = std::make_shared<MainThreadCall>(std::move(fn), std::move(ended));
  auto* app = QCoreApplication::instance();
  if (!app) {
    call->Cancel();
    return call;
  }
  // The queued lambda shares this guard, so dropping the event unrun destroys it and cancels the
  // call. After a normal run the same Cancel finds kDone and changes nothing.
  auto guard = std::make_shared<CancelUnlessRun>(call);
  QMetaObject::invokeMethod(
      app, [guard] { guard->call->Run(); }, Qt::QueuedConnection);
  return call;
}

void MainThreadCall::Run() {
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::kPending) return;
    state_ = State::kRunning;
  }
  std::exception_ptr error;
  try {
    fn_();
  } catch (...) {
    error = std::current_exception();
  }
  bool done = false;
  {
    std::lock_guard lock(mutex_);
    // A Cancel made while fn ran has already ended the call, so its exception is dropped here and
    // End is not called again.
    if (state_ == State::kRunning) {
      state_ = State::kDone;
      error_ = error;
      done = true;
    }
  }
  cv_.notify_all();
  if (done) End(!error);
}

void MainThreadCall::End(bool cleanly) {
  std::function<void(bool)> ended;
  {
    std::lock_guard lock(mutex_);
    // Taken under the lock but called outside it, so the callback may use this object without
    // deadlocking on mutex_.
    ended.swap(ended_);
  }
  if (ended) ended(cleanly);
}

bool MainThreadCall::Wait() {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [this] { return state_ == State::kDone || state_ == State::kCancelled; });
  return state_ == State::kDone;
}

void MainThreadCall::Cancel() {
  {
    std::lock_guard lock(mutex_);
    if (state_ == State::kDone || state_ == State::kCancelled) return;
    state_ = State::kCancelled;
  }
  cv_.notify_all();
  End(false);
}

std::exception_ptr MainThreadCall::Error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

}  // namespace sys
