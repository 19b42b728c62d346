// Time, sleeping and thread priorities of the Windows system services, on POSIX.
#pragma once

#include "platform/win/WinDef.h"

constexpr DWORD INFINITE = 0xFFFFFFFF;

// Milliseconds since the system started (the monotonic clock), wrapping after about 49.7 days.
DWORD GetTickCount();

// Inside a vcl::TThread these sleeps honour its suspension: a suspended thread stays in them past
// their end until it is resumed. They never end early, and there are no APCs to be alerted by, so
// SleepEx always returns 0.
void Sleep(DWORD milliseconds);
DWORD SleepEx(DWORD milliseconds, BOOL alertable);

constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

// A handle that stands for the calling thread wherever it is used, as on Windows.
HANDLE GetCurrentThread();

// Accepts the seven THREAD_PRIORITY_ levels (others fail with ERROR_INVALID_PARAMETER) on a handle
// from GetCurrentThread or vcl::TThread::Handle. Each level is a nice value of the thread; an
// unprivileged process may lower its threads but not raise them above the limit the system grants
// (RLIMIT_NICE, usually normal), so the thread gets the nearest value it may have. The level asked
// for is kept all the same: GetThreadPriority reads back the level last set.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
