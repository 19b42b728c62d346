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
  // ended, if given, runs once when the call ends, on the thread that ends it: on the main thread
  // once fn has returned (true) or raised (false), or where it is cancelled (false).
  static std::shared_ptr<MainThreadCall> Post(std::function<void()> fn,
                                              std::function<void(bool)> ended = {});

  // Blocks until fn has returned or raised (true), or the call was cancelled (false).
  bool Wait();
  // A call that has not started never will; a waiter is released at once, even while fn runs
  // (a call cancelled from inside fn). Cancelling a finished call changes nothing.
  void Cancel();
  // What fn raised, if it did.
  std::exception_ptr Error() const;

  explicit MainThreadCall(std::function<void()> fn, std::function<void(bool)> ended = {})
      : fn_(std::move(fn)), ended_(std::move(ended)) {}
  void Run();

 private:
  enum class State { kPending, kRunning, kDone, kCancelled };

  // Runs ended_ the first time only; the caller holds no lock.
  void End(bool cleanly);

  std::function<void()> fn_;
  std::function<void(bool)> ended_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  State state_ = State::kPending;
  std::exception_ptr error_;
};

}  // namespace sys
