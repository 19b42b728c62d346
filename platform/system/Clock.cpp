#include "platform/system/Clock.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define SUITE_HAS_RDTSC 1
#endif

#include <cmath>
#include <fstream>
#include <string>

#include "platform/system/WinBase.h"

namespace sys {
namespace {

// A frequency file of the kernel, in kHz.
int MhzFromKhzFile(const char* path) {
  std::ifstream in(path);
  long long khz = 0;
  if (in >> khz && khz > 0) return static_cast<int>((khz + 500) / 1000);
  return 0;
}

int MhzFromCpuinfo() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("cpu MHz", 0) != 0) continue;
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    try {
      return static_cast<int>(std::lround(std::stod(line.substr(colon + 1))));
    } catch (...) {
      return 0;
    }
  }
  return 0;
}

class MachineClock : public Clock {
 public:
  DWORD TickCount() override { return GetTickCount(); }
  std::uint64_t TimeStampCounter() override { return ReadTimeStampCounter(); }
  bool HasTimeStampCounter() override { return sys::HasTimeStampCounter(); }
  int KernelMhz() override { return KernelCpuMhz(); }
};

}  // namespace

std::uint64_t ReadTimeStampCounter() {
#ifdef SUITE_HAS_RDTSC
  return __rdtsc();
#else
  return 0;
#endif
}

bool HasTimeStampCounter() {
#ifdef SUITE_HAS_RDTSC
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (edx & (1u << 4)) != 0;
#else
  return false;
#endif
}

int KernelCpuMhz() {
  // The base (nominal) frequency where the driver tells it, else the highest, else what
  // /proc/cpuinfo shows (the present clock of a core, or the nominal one in a virtual machine).
  for (const char* path : {"/sys/devices/system/cpu/cpu0/cpufreq/base_frequency",
                           "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"}) {
    if (const int mhz = MhzFromKhzFile(path)) return mhz;
  }
  return MhzFromCpuinfo();
}

Clock& SystemClock() {
  static MachineClock clock;
  return clock;
}

}  // namespace sys
