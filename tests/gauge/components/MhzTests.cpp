// The clock measurement against scripted clocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gauge/components/Mhz.h"

namespace {

// Simulated time that advances a little at every look at the tick count. The tick count moves in
// steps of step_ms; the counter runs at counts_per_us.
class SimulatedClock : public sys::Clock {
 public:
  SimulatedClock(DWORD start_ms, DWORD step_ms, std::uint64_t counts_per_us)
      : start_ms_(start_ms), step_ms_(step_ms), counts_per_us_(counts_per_us) {}

  DWORD TickCount() override {
    ++tick_reads_;
    now_us_ += 3;
    // Rounds down to the step: with a step of 10, 12 999 us reads as start + 10. The DWORD sum
    // wraps at 2^32.
    return start_ms_ + static_cast<DWORD>(now_us_ / 1000 / step_ms_ * step_ms_);
  }
  // Reading the counter takes no simulated time. The offset shows up if only the end count is
  // used: 94 200 000 / 400 000 would be 235.5.
  std::uint64_t TimeStampCounter() override { return 1'000'000 + now_us_ * counts_per_us_; }
  bool HasTimeStampCounter() override { return true; }
  // No possible speed, so falling back to this figure would fail the test.
  int KernelMhz() override { return -1; }

  int tick_reads_ = 0;

 private:
  DWORD start_ms_, step_ms_;
  std::uint64_t counts_per_us_;
  std::uint64_t now_us_ = 4000;  // partway through a tick
};

TEST(MhzTest, CountsFromTheFirstTickChangeAndDividesBy400Ms) {
  // 233 counts per microsecond over the 390 ms counted: 90 870 000 / 400 000 = 227.175.
  struct Case {
    const char* name;
    DWORD start;
  };
  // Both high starts pass their boundary 256 ms in, within the 400 ms measured, so the elapsed
  // time must be a difference modulo 2^32.
  for (const Case& c : {Case{"ordinary", 50'000}, Case{"crossing 2^31", 0x7FFFFF00u},
                        Case{"wrapping at 2^32", 0xFFFFFF00u}}) {
    SCOPED_TRACE(c.name);
    SimulatedClock clock(c.start, 10, 233);
    TMhz mhz(nullptr, clock);
    EXPECT_EQ(mhz.Mhz(), 227);
  }
}

// A clock that plays back given readings.
class ScriptedClock : public sys::Clock {
 public:
  ScriptedClock(std::vector<DWORD> ticks, std::vector<std::uint64_t> counts)
      : ticks_(std::move(ticks)), counts_(std::move(counts)) {}
  // A read beyond the script throws from at() and does not run past the end.
  DWORD TickCount() override { return ticks_.at(tick_++); }
  std::uint64_t TimeStampCounter() override { return counts_.at(count_++); }
  bool HasTimeStampCounter() override { return true; }
  int KernelMhz() override { return -1; }

 private:
  std::vector<DWORD> ticks_;
  std::vector<std::uint64_t> counts_;
  std::size_t tick_ = 0, count_ = 0;
};

TEST(MhzTest, RoundsHalfToEven) {
  for (auto [counts, expected] :
       {std::pair<std::uint64_t, int>{90'600'000, 226}, {91'000'000, 228}, {90'600'001, 227}}) {
    // The change from 1000 to 1016 starts the count, and 1400, 400 ms after the first reading,
    // ends it. Divided by 400 000, the counts give 226.5, which goes to the even 226, 227.5, which
    // goes to 228, and just over 226.5, which goes to 227.
    ScriptedClock clock({1000, 1000, 1016, 1200, 1400}, {5'000, 5'000 + counts});
    EXPECT_EQ(TMhz(nullptr, clock).Mhz(), expected) << counts;
  }
}

TEST(MhzTest, WithoutATimeStampCounterReportsTheKernelsFigure) {
  class NoCounter : public ScriptedClock {
   public:
    // With both scripts empty, any look at the ticks or the counter throws.
    NoCounter() : ScriptedClock({}, {}) {}
    bool HasTimeStampCounter() override { return false; }
    int KernelMhz() override { return 1800; }
  } clock;
  EXPECT_EQ(TMhz(nullptr, clock).Mhz(), 1800);
}

TEST(MhzTest, WritingMhzStoresWithoutMeasuring) {
  SimulatedClock clock(50'000, 10, 233);
  TMhz mhz(nullptr, clock);
  // Read after construction, so that only looks made by SetMhz and Mhz count.
  const int reads = clock.tick_reads_;
  mhz.SetMhz(5);
  EXPECT_EQ(mhz.Mhz(), 5);
  EXPECT_EQ(clock.tick_reads_, reads);
}

TEST(MhzTest, MeasuresThisMachine) {
  TMhz mhz(nullptr);
  EXPECT_GT(mhz.Mhz(), 0);
  EXPECT_LT(mhz.Mhz(), 100'000);
}

}  // namespace
