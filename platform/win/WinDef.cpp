/*
 * Keeps an error code for each thread and translates Unix error numbers and times into their
 * Windows forms.
 */
#include "platform/win/WinDef.h"

#include <cerrno>
#include <limits>

namespace {
thread_local DWORD last_error = ERROR_SUCCESS;
}

DWORD GetLastError() { return last_error; }
void SetLastError(DWORD error) { last_error = error; }

LONG ErrorFromErrno(int error) {
  switch (error) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
    case ETXTBSY:
      return ERROR_ACCESS_DENIED;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case EEXIST:
    case ENOTEMPTY:
      return ERROR_ALREADY_EXISTS;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case ECANCELED:
      return ERROR_CANCELLED;
    default:
      // Catches the rest, such as a full disk or an I/O error.
      return ERROR_WRITE_FAULT;
  }
}

FILETIME FileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds) {
  constexpr std::int64_t kSecondsFrom1601 = 11644473600LL;
  constexpr std::int64_t kTicksPerSecond = 10000000LL;
  constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
  // The ends are checked before any sum that would overflow there.
  std::int64_t ticks = 0;
  // The limit is 910692730085 seconds; one more would overflow the multiplication below.
  if (seconds > kLargest / kTicksPerSecond - kSecondsFrom1601) {
    ticks = kLargest;
  } else if (seconds >= -kSecondsFrom1601) {
    const std::int64_t whole = (seconds + kSecondsFrom1601) * kTicksPerSecond;
    // Division rounds towards zero: -150 nanoseconds give -1 tick.
    const std::int64_t fraction = nanoseconds / 100;
    // Compared by subtraction, since the sum itself could overflow.
    ticks = fraction > kLargest - whole ? kLargest : whole + fraction;
  }
  // A negative fraction at the very start of 1601 can still go below zero.
  const auto value = static_cast<std::uint64_t>(ticks < 0 ? 0 : ticks);
  // The Unix epoch, 116444736000000000 ticks, splits into high 0x019DB1DE and low 0xD53E8000.
  return FILETIME{static_cast<DWORD>(value & 0xFFFFFFFFu), static_cast<DWORD>(value >> 32)};
}
