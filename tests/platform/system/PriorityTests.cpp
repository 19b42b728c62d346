// Thread priority levels: read back as set, applied as far as the system allows.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/system/Thread.h"
#include "platform/system/WinBase.h"

namespace {

// Sets thread priority levels and checks two things that may differ: the level GetThreadPriority
// reports and the nice value the kernel holds for the thread. A higher nice value means less
// processor time, and raising a priority may be denied without privilege, yet the level must still
// read back as set. Linux keeps nice values per thread, so the value is asked for by thread id.
int NiceOfCallingThread() {
  errno = 0;
  return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

// Each case runs on a thread of its own, so that the test process keeps its priority.
template <class F>
void OnFreshThread(F body) {
  std::thread thread(body);
  thread.join();
}

TEST(ThreadPriorityTest, EveryLevelReadsBackAsSet) {
  OnFreshThread([] {
    // The levels go upwards, so each step after the first asks for a raise, which must read back
    // even where the system does not grant it.
    for (int level : {THREAD_PRIORITY_IDLE, THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_BELOW_NORMAL,
                      THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST,
                      THREAD_PRIORITY_TIME_CRITICAL}) {
      EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), level)) << level;
      EXPECT_EQ(GetThreadPriority(GetCurrentThread()), level);
    }
  });
}

TEST(ThreadPriorityTest, AnUnknownLevelIsRefusedAndChangesNothing) {
  OnFreshThread([] {
    // Starts from a level other than normal, so that a refused call that reset the level would
    // show.
    ASSERT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST));
    // 3 lies between highest (2) and time critical (15) and is no level of its own.
    EXPECT_FALSE(SetThreadPriority(GetCurrentThread(), 3));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_LOWEST);
  });
}

TEST(ThreadPriorityTest, LoweringIsAppliedAndRaisingNeverLowers) {
  OnFreshThread([] {
    ASSERT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST));
    const int lowest = NiceOfCallingThread();
    ASSERT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE));
    const int idle = NiceOfCallingThread();
    // 19 is the weakest nice value Linux has.
    EXPECT_EQ(idle, 19);
    EXPECT_LT(lowest, idle);
    // Without privilege this may stay where it is; it must never go further down.
    ASSERT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL));
    EXPECT_LE(NiceOfCallingThread(), idle);
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_TIME_CRITICAL);
  });
}

TEST(ThreadPriorityTest, AThreadObjectTakesTheLevelOfItsPriority) {
  // The thread is never resumed here, so its levels are set and read without Execute being
  // started.
  class Idle : public vcl::TThread {
   protected:
    void Execute() override {}
  } thread;
  // The first element names std::pair so that the list's type can be deduced; the others convert
  // to it.
  for (auto [priority, level] : {std::pair{vcl::tpIdle, -15},
                                 {vcl::tpLowest, -2},
                                 {vcl::tpLower, -1},
                                 {vcl::tpNormal, 0},
                                 {vcl::tpHigher, 1},
                                 {vcl::tpHighest, 2},
                                 {vcl::tpTimeCritical, 15}}) {
    thread.SetPriority(priority);
    EXPECT_EQ(thread.Priority(), priority);
    EXPECT_EQ(GetThreadPriority(thread.Handle()), level);
  }
}

}  // namespace
