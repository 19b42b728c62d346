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

// Named semaphores serve as the marker of a running copy of a program. A named one holds an
// exclusive lock (flock) on a file named after it in each marker folder that can hold one (the
// runtime folder, then a folder of the user's state home: MarkerFolders in RuntimeFiles.h) for as
// long as its handle is open; the kernel drops the lock when the process ends, however it ends,
// so a copy that was killed never keeps the next one from starting. When another handle, in this
// or another process, holds the lock in any of them, the call still gives a handle and
// GetLastError reports ERROR_ALREADY_EXISTS. The count is not kept: nothing here waits on or
// releases a semaphore. Null with ERROR_INVALID_PARAMETER for counts that Windows refuses
// (maximum below 1, initial below 0 or above maximum); null with the system's error when no
// marker folder can hold the file: the caller cannot know then whether another copy runs.
HANDLE CreateSemaphoreA(void* attributes, LONG initial_count, LONG maximum_count, LPCSTR name);
// Closes a handle of CreateSemaphoreA; FALSE with ERROR_INVALID_HANDLE for any other value.
BOOL CloseHandle(HANDLE object);
