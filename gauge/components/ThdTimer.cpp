#include "gauge/components/ThdTimer.h"

#include <exception>
#include <iostream>

#include "platform/system/WinBase.h"

TTimerThread::TTimerThread(TThreadedTimer* timer, DWORD interval)
    : timer_(timer), interval_(interval) {}

TTimerThread::~TTimerThread() { StopAndJoin(); }

void TTimerThread::Execute() {
  try {
    SleepEx(interval_.load(), FALSE);
    while (!Terminated()) {
      if (!timer_->TickWanted()) {
        SleepEx(interval_.load(), FALSE);
        continue;
      }
      // The next sleep starts when the main thread has run the tick, so ticks never pile up.
      SynchronizeThenSleep([this] { DoTimer(); }, [this] { return interval_.load(); });
    }
  } catch (const std::exception& error) {
    // The handler's exception ends the loop and stays the thread's FatalException; say so, since
    // the timer is silent from now on.
    std::cerr << "TThreadedTimer: OnTimer raised \"" << error.what() << "\"; no more ticks\n";
    throw;
  } catch (...) {
    std::cerr << "TThreadedTimer: OnTimer raised an exception; no more ticks\n";
    throw;
  }
}

void TTimerThread::DoTimer() {
  // A tick that was on its way when the timer was suspended is dropped.
  if (timer_->Running()) timer_->Timer();
}

TThreadedTimer::TThreadedTimer(QObject* owner)
    : QObject(owner), thread_(std::make_unique<TTimerThread>(this, interval_)) {
  thread_->SetPriority(thread_priority_);
}

TThreadedTimer::~TThreadedTimer() {
  destroying_ = true;
  enabled_ = false;
  UpdateTimer();
  thread_.reset();
}

void TThreadedTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  UpdateTimer();
}

void TThreadedTimer::SetInterval(WORD interval) {
  if (interval == interval_) return;
  interval_ = interval;
  thread_->SetInterval(interval);
  UpdateTimer();
}

void TThreadedTimer::SetOnTimer(vcl::TNotifyEvent handler) {
  on_timer_ = std::move(handler);
  UpdateTimer();
}

void TThreadedTimer::SetThreadPriority(vcl::TThreadPriority priority) {
  if (priority == thread_priority_) return;
  thread_priority_ = priority;
  thread_->SetPriority(priority);
  UpdateTimer();
}

void TThreadedTimer::SetTickFilter(TTickFilter filter) {
  tick_filter_.store(filter ? std::make_shared<const TTickFilter>(std::move(filter)) : nullptr);
}

bool TThreadedTimer::TickWanted() const {
  const std::shared_ptr<const TTickFilter> filter = tick_filter_.load();
  if (!filter) return true;
  try {
    return (*filter)();
  } catch (...) {
    return true;  // the handler, on the main thread, meets the fault and reports it
  }
}

void TThreadedTimer::Timer() {
  // A copy, since the handler may destroy the timer and with it on_timer_.
  if (const vcl::TNotifyEvent handler = on_timer_) handler(this);
}

void TThreadedTimer::UpdateTimer() {
  if (!thread_->Suspended()) thread_->Suspend();
  if (Running()) thread_->Resume();
}
