// The clocks that a clock-rate measurement reads: the tick count and the processor's time-stamp
// counter, behind one interface so that a measurement can be run against a scripted clock.
#pragma once

#include <cstdint>

#include "platform/win/WinDef.h"

namespace sys {

// The time-stamp counter (RDTSC); 0 on a processor that has none.
std::uint64_t ReadTimeStampCounter();
// Whether the processor has a time-stamp counter that programs may read.
bool HasTimeStampCounter();
// The processor's clock rate as the kernel reports it, in whole MHz; 0 when it reports none.
int KernelCpuMhz();

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DWORD TickCount() = 0;
  virtual std::uint64_t TimeStampCounter() = 0;
  virtual bool HasTimeStampCounter() = 0;
  virtual int KernelMhz() = 0;
};

// The machine's clocks: GetTickCount and the functions above.
Clock& SystemClock();

}  // namespace sys
