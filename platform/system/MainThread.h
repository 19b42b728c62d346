// Calls handed from any thread to the main thread's event loop, the way a message sent to a window
// of the main thread is handled: also inside modal dialogs, menus and message boxes, since their
// nested event loops run it as well.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace sys {

// Whether the caller is the thread of the application object (false when there is none).
bool IsMainThread();

class MainThreadCall {
 public:
  // Queues fn for the main thread. Without an application object the call is cancelled at once.
  static std::shared_ptr<MainThreadCall> Post(std::function<void()> fn);

  // Blocks until fn has returned or raised (true), or the call was cancelled (false).
  bool Wait();
  // A call that has not started never will; a waiter is released at once, even while fn runs
  // (a call cancelled from inside fn). Cancelling a finished call changes nothing.
  void Cancel();
  // What fn raised, if it did.
  std::exception_ptr Error() const;

  explicit MainThreadCall(std::function<void()> fn) : fn_(std::move(fn)) {}
  void Run();

 private:
  enum class State { kPending, kRunning, kDone, kCancelled };

  std::function<void()> fn_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  State state_ = State::kPending;
  std::exception_ptr error_;
};

}  // namespace sys
