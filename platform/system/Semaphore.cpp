#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>

#include "platform/system/RuntimeFiles.h"
#include "platform/system/WinBase.h"

namespace {

struct Semaphore {
  int lock_fd = -1;  // -1 for an unnamed one, or when another handle holds the name's lock
};

struct Handles {
  std::mutex mutex;
  std::set<Semaphore*> open;
};

Handles& OpenHandles() {
  static Handles handles;
  return handles;
}

HANDLE Keep(Semaphore* semaphore) {
  std::lock_guard lock(OpenHandles().mutex);
  OpenHandles().open.insert(semaphore);
  return semaphore;
}

}  // namespace

HANDLE CreateSemaphoreA(void*, LONG initial_count, LONG maximum_count, LPCSTR name) {
  if (maximum_count < 1 || initial_count < 0 || initial_count > maximum_count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!name) {
    SetLastError(ERROR_SUCCESS);
    return Keep(new Semaphore);
  }
  const std::string path = sys::RuntimeFile("semaphore-", name);
  if (path.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    SetLastError(ErrorFromErrno(errno));
    return nullptr;
  }
  auto* semaphore = new Semaphore;
  int locked;
  do locked = flock(fd, LOCK_EX | LOCK_NB);
  while (locked != 0 && errno == EINTR);
  if (locked == 0) {
    semaphore->lock_fd = fd;
    SetLastError(ERROR_SUCCESS);
  } else {
    const int error = errno;
    close(fd);
    if (error != EWOULDBLOCK) {
      delete semaphore;
      SetLastError(ErrorFromErrno(error));
      return nullptr;
    }
    SetLastError(ERROR_ALREADY_EXISTS);
  }
  return Keep(semaphore);
}

BOOL CloseHandle(HANDLE object) {
  auto* semaphore = static_cast<Semaphore*>(object);
  {
    std::lock_guard lock(OpenHandles().mutex);
    if (OpenHandles().open.erase(semaphore) == 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
  }
  // Closing the descriptor drops the lock; the file stays, since removing it would let a new copy
  // lock a file that a starting one has just opened.
  if (semaphore->lock_fd >= 0) close(semaphore->lock_fd);
  delete semaphore;
  return TRUE;
}
