// The threaded timer with its real worker thread and a real event loop. Timings are only ever
// bounded on the side that a loaded machine cannot break, or with margins of seconds.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <vector>

#include "gauge/components/ThdTimer.h"
#include "platform/system/MainThread.h"
#include "platform/system/WinBase.h"
#include "tests/support/QtTestEnv.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using testing_support::RunEventsFor;
using testing_support::WaitUntil;

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing_support::AppEnvironment<QCoreApplication>);

// Records when each tick arrived.
struct Ticks {
  std::vector<Clock::time_point> times;
  vcl::TNotifyEvent Handler() {
    return [this](QObject*) { times.push_back(Clock::now()); };
  }
  int Count() const { return static_cast<int>(times.size()); }
};

// A timer as it is placed: a handler is all it needs to tick, once a second, at normal priority.
TEST(ThreadedTimerTest, AHandlerAloneMakesANewTimerTickOnceASecond) {
  Ticks ticks;
  TThreadedTimer timer(nullptr);
  EXPECT_EQ(GetThreadPriority(timer.TimerThread().Handle()), THREAD_PRIORITY_NORMAL);
  const auto started = Clock::now();
  timer.SetOnTimer(ticks.Handler());
  ASSERT_TRUE(WaitUntil([&] { return ticks.Count() >= 2; }));
  EXPECT_GE(ticks.times[0] - started, milliseconds(1000));
  EXPECT_GE(ticks.times[1] - ticks.times[0], milliseconds(1000));
}

TEST(ThreadedTimerTest, TicksOnTheMainThreadWithTheTimerAsSender) {
  TThreadedTimer timer(nullptr);
  timer.SetInterval(20);
  QObject* sender = nullptr;
  bool on_main = false;
  int ticks = 0;
  timer.SetOnTimer([&](QObject* s) {
    sender = s;
    on_main = sys::IsMainThread();
    ++ticks;
  });
  ASSERT_TRUE(WaitUntil([&] { return ticks >= 3; }));
  EXPECT_EQ(sender, &timer);
  EXPECT_TRUE(on_main);
}

// Each case leaves one of the three conditions of the run rule unmet, then meets it.
TEST(ThreadedTimerTest, TicksOnlyWhileEnabledWithAnIntervalAndAHandler) {
  struct Case {
    const char* missing;
    std::function<void(TThreadedTimer&, Ticks&)> unmeet, meet;
  };
  const Case cases[] = {
      {"Enabled", [](TThreadedTimer& t, Ticks&) { t.SetEnabled(false); },
       [](TThreadedTimer& t, Ticks&) { t.SetEnabled(true); }},
      {"Interval", [](TThreadedTimer& t, Ticks&) { t.SetInterval(0); },
       [](TThreadedTimer& t, Ticks&) { t.SetInterval(20); }},
      {"OnTimer", [](TThreadedTimer& t, Ticks&) { t.SetOnTimer(nullptr); },
       [](TThreadedTimer& t, Ticks& ticks) { t.SetOnTimer(ticks.Handler()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    Ticks ticks;
    TThreadedTimer timer(nullptr);
    timer.SetInterval(20);
    timer.SetOnTimer(ticks.Handler());
    c.unmeet(timer, ticks);
    ticks.times.clear();
    RunEventsFor(400);
    EXPECT_EQ(ticks.Count(), 0);
    c.meet(timer, ticks);
    EXPECT_TRUE(WaitUntil([&] { return ticks.Count() >= 2; }));
  }
}

// The filter runs on the worker at every tick; only the ticks it wants reach the handler, and a
// filter that throws lets its tick through.
TEST(ThreadedTimerTest, TheTickFilterDecidesOnTheWorkerWhichTicksReachTheMainThread) {
  TThreadedTimer timer(nullptr);
  timer.SetInterval(20);
  std::atomic<int> asked = 0;
  std::atomic<bool> asked_on_main = false;
  timer.SetTickFilter([&] {
    asked_on_main = asked_on_main || sys::IsMainThread();
    const int n = ++asked;
    if (n == 6) throw std::runtime_error("cannot tell");
    return n % 3 == 0;
  });
  std::vector<int> handled;  // the filter's count at each tick handled
  timer.SetOnTimer([&](QObject*) { handled.push_back(asked.load()); });
  ASSERT_TRUE(WaitUntil([&] { return handled.size() >= 3; }));
  EXPECT_EQ(handled[0], 3);
  EXPECT_EQ(handled[1], 6);  // thrown: let through
  EXPECT_EQ(handled[2], 9);
  EXPECT_FALSE(asked_on_main);
  timer.SetTickFilter(nullptr);
  const int before = static_cast<int>(handled.size());
  EXPECT_TRUE(WaitUntil([&] { return static_cast<int>(handled.size()) >= before + 3; }));
}

TEST(ThreadedTimerTest, ResumingDoesNotRestartTheInterruptedSleep) {
  Ticks ticks;
  TThreadedTimer timer(nullptr);
  timer.SetInterval(3000);
  timer.SetOnTimer(ticks.Handler());  // the worker starts its 3 s sleep
  RunEventsFor(100);
  timer.SetEnabled(false);
  RunEventsFor(3300);  // past the end of that sleep
  EXPECT_EQ(ticks.Count(), 0);
  const auto enabled = Clock::now();
  timer.SetEnabled(true);
  ASSERT_TRUE(WaitUntil([&] { return ticks.Count() >= 1; }));
  // The sleep had ended during the suspension, so the tick comes at once; a sleep started again
  // would take the full 3 s.
  EXPECT_LT(ticks.times[0] - enabled, milliseconds(2500));
}

TEST(ThreadedTimerTest, ANewIntervalStartsWithTheNextSleep) {
  Ticks ticks;
  TThreadedTimer timer(nullptr);
  timer.SetInterval(2000);
  const auto started = Clock::now();
  timer.SetOnTimer(ticks.Handler());
  RunEventsFor(100);
  timer.SetInterval(20);
  ASSERT_TRUE(WaitUntil([&] { return ticks.Count() >= 6; }));
  EXPECT_GE(ticks.times[0] - started, milliseconds(2000));         // that sleep kept its length
  EXPECT_LT(ticks.times[5] - ticks.times[0], milliseconds(5000));  // 5 more at 2 s would be 10 s
}

TEST(ThreadedTimerTest, ASlowHandlerIsFollowedByAFullInterval) {
  std::vector<std::pair<Clock::time_point, Clock::time_point>> runs;
  TThreadedTimer timer(nullptr);
  timer.SetInterval(50);
  timer.SetOnTimer([&](QObject*) {
    const auto start = Clock::now();
    QThread::msleep(150);
    runs.emplace_back(start, Clock::now());
  });
  ASSERT_TRUE(WaitUntil([&] { return runs.size() >= 4; }));
  for (std::size_t i = 1; i < runs.size(); ++i)
    EXPECT_GE(runs[i].first - runs[i - 1].second, milliseconds(50)) << i;
}

TEST(ThreadedTimerTest, TicksGoOnInsideANestedEventLoop) {
  // A modal dialog or a menu runs a nested event loop.
  Ticks ticks;
  TThreadedTimer timer(nullptr);
  timer.SetInterval(20);
  timer.SetOnTimer(ticks.Handler());
  int inside = -1;
  QEventLoop modal;
  QTimer::singleShot(0, [&] {
    const int before = ticks.Count();
    WaitUntil([&] { return ticks.Count() >= before + 3; });
    inside = ticks.Count() - before;
    modal.quit();
  });
  modal.exec();
  EXPECT_GE(inside, 3);
}

TEST(ThreadedTimerTest, ThePriorityReachesTheWorker) {
  TThreadedTimer timer(nullptr);
  for (auto [priority, level] : {std::pair{vcl::tpTimeCritical, 15},
                                 {vcl::tpIdle, -15},
                                 {vcl::tpLowest, -2},
                                 {vcl::tpLower, -1},
                                 {vcl::tpHigher, 1},
                                 {vcl::tpHighest, 2},
                                 {vcl::tpNormal, 0}}) {
    timer.SetThreadPriority(priority);
    EXPECT_EQ(timer.ThreadPriority(), priority);
    EXPECT_EQ(GetThreadPriority(timer.TimerThread().Handle()), level);
  }
}

TEST(ThreadedTimerTest, DestructionDropsTheTickBeingHandedOver) {
  int ticks = 0;
  auto timer = std::make_unique<TThreadedTimer>(nullptr);
  timer->SetInterval(20);
  timer->SetOnTimer([&](QObject*) { ++ticks; });
  // Without the event loop the worker's first tick waits for the main thread.
  QThread::msleep(300);
  timer.reset();  // returns although the worker is waiting for this thread
  RunEventsFor(200);
  EXPECT_EQ(ticks, 0);
}

TEST(ThreadedTimerTest, AHandlerMayDestroyItsOwnTimer) {
  int ticks = 0;
  auto* timer = new TThreadedTimer(nullptr);
  timer->SetInterval(20);
  timer->SetOnTimer([&](QObject* sender) {
    ++ticks;
    delete sender;
  });
  ASSERT_TRUE(WaitUntil([&] { return ticks == 1; }));
  RunEventsFor(200);
  EXPECT_EQ(ticks, 1);
}

TEST(ThreadedTimerTest, AnExceptionInTheHandlerEndsTheTicks) {
  int ticks = 0;
  TThreadedTimer timer(nullptr);
  timer.SetInterval(20);
  timer.SetOnTimer([&](QObject*) {
    ++ticks;
    throw std::runtime_error("sampling failed");
  });
  ASSERT_TRUE(WaitUntil([&] { return timer.TimerThread().Finished(); }));
  RunEventsFor(200);
  EXPECT_EQ(ticks, 1);
  EXPECT_TRUE(timer.TimerThread().FatalException());
  // Nothing brings it back.
  timer.SetEnabled(false);
  timer.SetEnabled(true);
  RunEventsFor(200);
  EXPECT_EQ(ticks, 1);
}

TEST(ThreadedTimerTest, TheOwnerDestroysTheTimer) {
  auto owner = std::make_unique<QObject>();
  int ticks = 0;
  auto* timer = new TThreadedTimer(owner.get());
  timer->SetInterval(20);
  timer->SetOnTimer([&](QObject*) { ++ticks; });
  ASSERT_TRUE(WaitUntil([&] { return ticks >= 1; }));
  owner.reset();
  const int at_destruction = ticks;
  RunEventsFor(200);
  EXPECT_EQ(ticks, at_destruction);
}

}  // namespace
