#include "platform/system/WinBase.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <optional>
#include <utility>

#include "platform/system/ThreadInternal.h"

namespace sys::detail {
thread_local ThreadControl* current_control = nullptr;
thread_local ThreadRecord* current_record = nullptr;
}  // namespace sys::detail

namespace {

// What GetCurrentThread returns on Windows too: a constant meaning "the caller".
const HANDLE kCurrentThreadPseudoHandle = reinterpret_cast<HANDLE>(-2);

sys::detail::ThreadRecord& RecordOf(HANDLE thread) {
  if (thread != kCurrentThreadPseudoHandle) return *static_cast<sys::detail::ThreadRecord*>(thread);
  if (sys::detail::current_record) return *sys::detail::current_record;
  thread_local sys::detail::ThreadRecord own;
  if (own.tid.load() == 0) own.tid = gettid();
  return own;
}

// Nice values spread like the Windows levels: idle at the bottom, time-critical at the top.
constexpr std::pair<int, int> kNiceOfLevel[] = {
    {THREAD_PRIORITY_IDLE, 19},          {THREAD_PRIORITY_LOWEST, 10},
    {THREAD_PRIORITY_BELOW_NORMAL, 5},   {THREAD_PRIORITY_NORMAL, 0},
    {THREAD_PRIORITY_ABOVE_NORMAL, -5},  {THREAD_PRIORITY_HIGHEST, -10},
    {THREAD_PRIORITY_TIME_CRITICAL, -20}};

std::optional<int> NiceFor(int level) {
  for (const auto& [known, nice] : kNiceOfLevel)
    if (known == level) return nice;
  return std::nullopt;
}

void ApplyNice(pid_t tid, int nice) {
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0) return;
  // Refused: without privilege a thread may go down to 20 - RLIMIT_NICE and no further. Take the
  // best value within that bound, but never one below the present value, which would lower the
  // thread when it was meant to rise.
  rlimit limit{};
  if (getrlimit(RLIMIT_NICE, &limit) != 0) return;
  const int floor = limit.rlim_cur == RLIM_INFINITY
                        ? -20
                        : 20 - static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 40));
  errno = 0;
  const int present = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  if (errno != 0) return;
  const int allowed = std::max(nice, floor);
  if (allowed < present) setpriority(PRIO_PROCESS, static_cast<id_t>(tid), allowed);
}

}  // namespace

DWORD GetTickCount() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                  static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<DWORD>(ms);
}

HANDLE GetCurrentThread() { return kCurrentThreadPseudoHandle; }

BOOL SetThreadPriority(HANDLE thread, int priority) {
  const std::optional<int> nice = NiceFor(priority);
  if (!thread || !nice) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto& record = RecordOf(thread);
  record.level = priority;
  ApplyNice(record.tid.load(), *nice);
  return TRUE;
}

int GetThreadPriority(HANDLE thread) {
  if (!thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return THREAD_PRIORITY_ERROR_RETURN;
  }
  return RecordOf(thread).level.load();
}
