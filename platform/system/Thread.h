// The class library's thread: a worker with an Execute body, suspension, termination and a
// synchronous hand-over to the main thread.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

#include "platform/win/WinDef.h"

namespace sys::detail {
struct ThreadControl;
struct ThreadRecord;
}  // namespace sys::detail

namespace vcl {

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// The THREAD_PRIORITY_ level of each TThreadPriority.
int Win32Priority(TThreadPriority priority);

// Linux cannot stop another thread at an arbitrary instruction, so suspension takes hold at the
// thread's blocking calls: a suspended thread stops in the Sleep or SleepEx it is in, or at the
// next one or the next Synchronize it makes, and goes on from there when resumed. A sleep keeps its
// end time: resumed after that time it ends at once, not one period later.
class TThread {
 public:
  // The thread is created suspended: Execute starts at the first Resume, so that it never runs
  // before the derived object is complete.
  TThread();
  // Ends the thread as StopAndJoin does.
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  void Suspend();
  void Resume();
  bool Suspended() const;
  // Asks Execute to end; it reads Terminated.
  void Terminate();
  // Whether Execute has ended (or never will run because the thread was stopped before it began).
  bool Finished() const;
  // What ended Execute by escaping it, if anything did.
  std::exception_ptr FatalException() const;

  TThreadPriority Priority() const;
  void SetPriority(TThreadPriority priority);
  // For SetThreadPriority and GetThreadPriority.
  HANDLE Handle() const;

 protected:
  virtual void Execute() = 0;
  bool Terminated() const { return terminated_.load(); }
  // Runs method on the main thread and waits until it has returned; what it raises is raised here.
  // On the main thread it simply calls method. Returns without running it once the thread is being
  // stopped (StopAndJoin).
  void Synchronize(const std::function<void()>& method);
  // Synchronize, then SleepEx for milliseconds() (asked on the main thread as method returns),
  // timed from the moment method returned, as the two calls in a row are; but the main thread does
  // not wake this thread when method returns, it sets when the sleep ends, so a hand-over costs
  // this thread one wake-up instead of two. What method raises is raised here at once.
  void SynchronizeThenSleep(const std::function<void()>& method,
                            const std::function<DWORD()>& milliseconds);
  // Terminates the thread, cancels a hand-over that has not run, releases the thread from every
  // wait and suspension, and joins it. Never waits for the main thread, so it may be called there
  // at any moment, also from inside a handed-over method. A derived class whose Execute reads its
  // own members calls it first in its destructor; later calls do nothing.
  void StopAndJoin();

 private:
  void Run();

  std::shared_ptr<sys::detail::ThreadControl> control_;
  std::unique_ptr<sys::detail::ThreadRecord> record_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::exception_ptr fatal_exception_;
  TThreadPriority priority_ = tpNormal;
  std::thread thread_;
};

}  // namespace vcl
