// A timer whose period is slept by a worker thread of its own, at a chosen priority, and whose
// ticks are handed to the main thread, where OnTimer runs.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>

#include "platform/system/NotifyEvent.h"
#include "platform/system/Thread.h"
#include "platform/win/WinDef.h"

class TThreadedTimer;

class TTimerThread : public vcl::TThread {
 public:
  TTimerThread(TThreadedTimer* timer, DWORD interval);
  ~TTimerThread() override;

  DWORD Interval() const { return interval_.load(); }
  // Takes effect at the next sleep; a sleep under way keeps its length.
  void SetInterval(DWORD interval) { interval_ = interval; }

 protected:
  void Execute() override;

 private:
  // Runs on the main thread.
  void DoTimer();

  TThreadedTimer* const timer_;
  std::atomic<DWORD> interval_;
};

class TThreadedTimer : public QObject {
 public:
  explicit TThreadedTimer(QObject* owner);
  // No tick reaches OnTimer once destruction has begun, and destruction never waits for the main
  // thread, so a handler may destroy its own timer.
  ~TThreadedTimer() override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Milliseconds; 0 stops the ticks.
  WORD Interval() const { return interval_; }
  void SetInterval(WORD interval);
  const vcl::TNotifyEvent& OnTimer() const { return on_timer_; }
  void SetOnTimer(vcl::TNotifyEvent handler);
  vcl::TThreadPriority ThreadPriority() const { return thread_priority_; }
  void SetThreadPriority(vcl::TThreadPriority priority);

  // Optional; runs on the timer's own thread before each tick is handed over. A tick for which it
  // returns false ends there, so a handler that would find nothing to do costs the main thread no
  // wake-up. It must be safe to run beside the main thread; if it throws, the tick goes on to
  // OnTimer.
  using TTickFilter = std::function<bool()>;
  void SetTickFilter(TTickFilter filter);

  // The worker, for its priority and for how it ended.
  const TTimerThread& TimerThread() const { return *thread_; }

 protected:
  // Raises OnTimer.
  virtual void Timer();

 private:
  friend class TTimerThread;

  // Asked by the worker; false drops the tick.
  bool TickWanted() const;

  // The run rule: the worker runs only while Enabled, Interval is not 0 and OnTimer is bound.
  void UpdateTimer();
  bool Running() const { return enabled_ && interval_ != 0 && on_timer_ && !destroying_; }

  bool enabled_ = true;
  WORD interval_ = 1000;
  vcl::TNotifyEvent on_timer_;
  vcl::TThreadPriority thread_priority_ = vcl::tpNormal;
  bool destroying_ = false;
  // Read by the worker while the main thread may replace it.
  std::atomic<std::shared_ptr<const TTickFilter>> tick_filter_;
  std::unique_ptr<TTimerThread> thread_;
};
