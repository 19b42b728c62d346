// The end of the session reaches the program as a call on its main thread.
#include "platform/system/SessionEnd.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <csignal>
#include <thread>

#include "tests/support/QtTestEnv.h"

namespace {

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing_support::AppEnvironment<QCoreApplication>);

TEST(SessionEndTest, TermAndHangupRunTheHandlerOnTheMainThreadOnce) {
  for (const int signal_number : {SIGTERM, SIGHUP}) {
    int calls = 0;
    bool on_main_thread = false;
    const auto main_thread = std::this_thread::get_id();
    sys::OnSessionEnd([&] {
      ++calls;
      on_main_thread = std::this_thread::get_id() == main_thread;
    });
    // From another thread, as a signal may arrive on any of them.
    std::thread([signal_number] { std::raise(signal_number); }).join();
    EXPECT_TRUE(testing_support::WaitUntil([&] { return calls == 1; }, 10000)) << signal_number;
    EXPECT_TRUE(on_main_thread);
    testing_support::RunEventsFor(50);
    EXPECT_EQ(calls, 1);
  }
  sys::OnSessionEnd(nullptr);
}

TEST(SessionEndTest, ASecondSignalEndsTheProcessWhenTheFirstWasNotHandled) {
  EXPECT_EXIT(
      {
        sys::OnSessionEnd([] {});
        std::raise(SIGTERM);  // queued for an event loop that never runs
        std::raise(SIGTERM);
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
