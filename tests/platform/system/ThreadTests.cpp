// The class library's thread, the sleeps that honour its suspension, and the main-thread hand-over.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/system/MainThread.h"
#include "platform/system/Thread.h"
#include "platform/system/WinBase.h"
#include "tests/support/QtTestEnv.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using testing_support::WaitUntil;

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing_support::AppEnvironment<QCoreApplication>);

// A thread whose body is given by the test.
class LambdaThread : public vcl::TThread {
 public:
  explicit LambdaThread(std::function<void(LambdaThread&)> body) : body_(std::move(body)) {}
  ~LambdaThread() override { StopAndJoin(); }
  using TThread::Synchronize;
  using TThread::SynchronizeThenSleep;
  using TThread::Terminated;

 protected:
  void Execute() override { body_(*this); }

 private:
  std::function<void(LambdaThread&)> body_;
};

TEST(ThreadTest, ExecuteStartsOnlyAtTheFirstResume) {
  std::atomic<bool> ran{false};
  LambdaThread thread([&](LambdaThread&) { ran = true; });
  QThread::msleep(100);
  EXPECT_FALSE(ran);
  thread.Resume();
  ASSERT_TRUE(WaitUntil([&] { return thread.Finished(); }));
  EXPECT_TRUE(ran);
}

TEST(ThreadTest, SynchronizeRunsOnTheMainThreadAndWaitsForIt) {
  std::atomic<bool> on_main{false};
  std::atomic<bool> returned_after_run{false};
  bool ran = false;
  LambdaThread thread([&](LambdaThread& self) {
    self.Synchronize([&] {
      on_main = sys::IsMainThread();
      ran = true;
    });
    returned_after_run = ran;
  });
  thread.Resume();
  ASSERT_TRUE(WaitUntil([&] { return thread.Finished(); }));
  EXPECT_TRUE(on_main);
  EXPECT_TRUE(returned_after_run);
}

TEST(ThreadTest, AnExceptionOfTheHandedOverMethodEndsTheThread) {
  std::atomic<bool> went_on{false};
  LambdaThread thread([&](LambdaThread& self) {
    self.Synchronize([] { throw std::runtime_error("broken"); });
    went_on = true;
  });
  thread.Resume();
  ASSERT_TRUE(WaitUntil([&] { return thread.Finished(); }));
  EXPECT_FALSE(went_on);
  ASSERT_TRUE(thread.FatalException());
  EXPECT_THROW(std::rethrow_exception(thread.FatalException()), std::runtime_error);
}

TEST(ThreadTest, StoppingCancelsAHandOverThatTheMainThreadHasNotRun) {
  std::atomic<bool> handing_over{false};
  bool ran = false;
  auto thread = std::make_unique<LambdaThread>([&](LambdaThread& self) {
    handing_over = true;
    self.Synchronize([&] { ran = true; });
  });
  thread->Resume();
  // The main thread does not run its event loop here, so the hand-over stays queued.
  while (!handing_over) QThread::msleep(5);
  QThread::msleep(50);
  thread.reset();  // must not wait for the main thread
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
}

// The sleep after a hand-over counts from the method's return, which the main thread sets without
// waking the worker; a method that raises, and a stop, end that sleep at once.
TEST(ThreadTest, TheSleepAfterAHandOverCountsFromTheMethodsReturn) {
  Clock::time_point returned{}, woke{};
  LambdaThread timed([&](LambdaThread& self) {
    self.SynchronizeThenSleep(
        [&] {
          QThread::msleep(200);
          returned = Clock::now();
        },
        [] { return DWORD{300}; });
    woke = Clock::now();
  });
  timed.Resume();
  ASSERT_TRUE(WaitUntil([&] { return timed.Finished(); }));
  EXPECT_GE(woke - returned, milliseconds(300));

  LambdaThread raising([](LambdaThread& self) {
    self.SynchronizeThenSleep([] { throw std::runtime_error("broken"); },
                              [] { return DWORD{60000}; });
  });
  raising.Resume();
  ASSERT_TRUE(WaitUntil([&] { return raising.Finished(); }));
  EXPECT_THROW(std::rethrow_exception(raising.FatalException()), std::runtime_error);

  std::atomic<bool> handed_over{false};
  auto sleeping = std::make_unique<LambdaThread>([&](LambdaThread& self) {
    self.SynchronizeThenSleep([&] { handed_over = true; }, [] { return DWORD{60000}; });
  });
  sleeping->Resume();
  ASSERT_TRUE(WaitUntil([&] { return handed_over.load(); }));
  // Joined here: a stop that missed the sleep would keep this test for a minute.
  const auto stopping = Clock::now();
  sleeping.reset();
  EXPECT_LT(Clock::now() - stopping, std::chrono::seconds(30));
}

TEST(ThreadTest, ASleepOfASuspendedThreadEndsOnlyAfterResumeAndKeepsItsEndTime) {
  std::atomic<bool> sleeping{false};
  std::atomic<bool> woke{false};
  LambdaThread thread([&](LambdaThread&) {
    sleeping = true;
    SleepEx(300, FALSE);
    woke = true;
  });
  thread.Resume();
  while (!sleeping) QThread::msleep(1);
  thread.Suspend();
  QThread::msleep(1500);  // well past the sleep's end
  EXPECT_FALSE(woke);
  const auto resumed = Clock::now();
  thread.Resume();
  while (!woke) QThread::msleep(1);
  // A sleep started again would take another 300 ms; the interrupted one is already over.
  EXPECT_LT(Clock::now() - resumed, milliseconds(280));
}

TEST(ThreadTest, StoppingEndsASleepAndASuspension) {
  // Shared with the thread, which outlives the test if stopping fails.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  auto* thread = new LambdaThread([ended](LambdaThread& self) {
    while (!self.Terminated()) SleepEx(INFINITE, FALSE);
    *ended = true;
  });
  thread->Resume();
  QThread::msleep(50);
  thread->Suspend();
  // Stopped on a thread of its own, so that a stop that never returns fails the test rather than
  // hanging it.
  std::promise<void> done;
  std::future<void> stopped = done.get_future();
  std::thread stopper([thread, done = std::move(done)]() mutable {
    delete thread;
    done.set_value();
  });
  const bool returned = stopped.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (returned)
    stopper.join();
  else
    stopper.detach();
  ASSERT_TRUE(returned) << "stopping a suspended thread in an endless sleep did not return";
  // Its Execute saw Terminated and returned, rather than being left behind.
  EXPECT_TRUE(*ended);
}

TEST(MainThreadCallTest, HandedOverCallsRunInsideANestedEventLoop) {
  // Modal dialogs and menus run nested event loops; calls go on being handled there.
  std::atomic<int> runs{0};
  LambdaThread thread([&](LambdaThread& self) {
    for (int i = 0; i < 3; ++i) self.Synchronize([&] { ++runs; });
  });
  QEventLoop nested;
  QTimer::singleShot(0, [&] {
    thread.Resume();
    WaitUntil([&] { return runs == 3; });
    nested.quit();
  });
  nested.exec();
  EXPECT_EQ(runs, 3);
}

TEST(SleepTest, TheTickCountAdvancesAtLeastByTheSleep) {
  const DWORD before = GetTickCount();
  Sleep(120);
  EXPECT_GE(static_cast<DWORD>(GetTickCount() - before), 119u);
}

}  // namespace
