#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <vector>

#include "platform/system/RuntimeFiles.h"
#include "platform/system/WinBase.h"

namespace {

struct Semaphore {
  // The locks it holds, one in each place the marker could be made; none for an unnamed one, or
  // when another handle holds the name.
  std::vector<int> lock_fds;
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
  // A marker that cannot be made in one place is made in the next: a copy that ran on because its
  // marker failed would run beside another. The lock is taken in every place that can hold it, so
  // that copies agree also when a place comes or goes between their starts; the first place held
  // by another copy ends the search.
  auto* semaphore = new Semaphore;
  DWORD failure = ERROR_PATH_NOT_FOUND;
  bool held_elsewhere = false;
  for (const std::string& folder : sys::MarkerFolders()) {
    const std::string path = sys::FileIn(folder, "semaphore-", name);
    if (path.empty()) continue;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      failure = ErrorFromErrno(errno);
      continue;
    }
    int locked;
    do locked = flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked == 0) {
      semaphore->lock_fds.push_back(fd);
      continue;
    }
    const int error = errno;
    close(fd);
    if (error == EWOULDBLOCK) {
      held_elsewhere = true;
      break;
    }
    failure = ErrorFromErrno(error);
  }
  if (held_elsewhere) {
    for (const int fd : semaphore->lock_fds) close(fd);
    semaphore->lock_fds.clear();
    SetLastError(ERROR_ALREADY_EXISTS);
    return Keep(semaphore);
  }
  if (semaphore->lock_fds.empty()) {
    delete semaphore;
    SetLastError(failure);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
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
  for (const int fd : semaphore->lock_fds) close(fd);
  delete semaphore;
  return TRUE;
}
