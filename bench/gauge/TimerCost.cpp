// The cost of a running threaded timer: a process whose timer ticks every INTERVAL ms into an empty
// handler for SECONDS seconds, and the CPU time it takes, as a share of one core.
//   timer_cost [SECONDS=60] [INTERVAL=500]
#include <time.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "gauge/components/ThdTimer.h"

namespace {

// The scheduler's exact run time of all threads of the process (getrusage samples at clock
// ticks, too coarse for a process that runs a fraction of a millisecond per second).
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  const int interval = argc > 2 ? std::atoi(argv[2]) : 500;
  if (seconds <= 0 || interval <= 0 || interval > 65535) {
    std::fprintf(stderr, "usage: timer_cost [SECONDS] [INTERVAL_MS]\n");
    return 2;
  }
  QCoreApplication app(argc, argv);
  long ticks = 0;
  TThreadedTimer timer(&app);
  timer.SetInterval(static_cast<WORD>(interval));

  const double cpu_before = CpuSeconds();
  const auto wall_before = std::chrono::steady_clock::now();
  timer.SetOnTimer([&ticks](QObject*) { ++ticks; });
  QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &app, &QCoreApplication::quit);
  app.exec();
  const double cpu = CpuSeconds() - cpu_before;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();

  std::printf("interval %d ms, %.1f s, %ld ticks\n", interval, wall, ticks);
  std::printf("CPU while running: %.1f ms = %.4f %% of one core (goal: below 0.05 %%)\n", cpu * 1e3,
              100.0 * cpu / wall);
  std::printf("CPU of the whole process, start-up included: %.1f ms = %.4f %% of one core\n",
              CpuSeconds() * 1e3, 100.0 * CpuSeconds() / wall);
  return 0;
}
