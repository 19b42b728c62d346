#include "gauge/components/Mhz.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

int Measure(sys::Clock& clock) {
  // Without a time-stamp counter (a processor other than x86, or one that hides it) there is no
  // cycle count to take: the kernel's figure for the processor is the best answer there is.
  if (!clock.HasTimeStampCounter()) return clock.KernelMhz();

  // Start just after a tick, so that the stretch begins on a tick boundary.
  const DWORD t0 = clock.TickCount();
  while (clock.TickCount() == t0) {
  }
  const std::uint64_t c1 = clock.TimeStampCounter();
  // Elapsed time as a signed difference, which stays right when the tick count crosses 2^31 or
  // wraps at 2^32 during the wait.
  while (static_cast<std::int32_t>(clock.TickCount() - t0) < 400) {
  }
  const std::uint64_t c2 = clock.TimeStampCounter();

  // Cycles per microsecond over a stretch taken to be 400 ms, rounded half to even (the default
  // rounding mode).
  const long double rounded = std::nearbyint(static_cast<long double>(c2 - c1) * 0.0000025L);
  if (rounded > std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<int>(rounded);
}

}  // namespace

TMhz::TMhz(QObject* owner) : TMhz(owner, sys::SystemClock()) {}

TMhz::TMhz(QObject* owner, sys::Clock& clock) : QObject(owner), mhz_(Measure(clock)) {}
