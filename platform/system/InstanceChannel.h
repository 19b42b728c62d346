// How one copy of a program reaches another that runs: a local socket in the runtime folder
// (RuntimeFiles.h), named after the application window's class and title. The running copy
// listens; another connects, sends one request line and waits for "ok".
//
// Requests: "ping" (answered at once: the copy runs and its event loop turns) and "raise" (the
// copy brings its visible windows to the front, then answers).
//
// A socket file outlives a copy that was killed. The listener therefore holds a lock (flock) on a
// companion file while it listens: a new listener that gets the lock knows that the socket file,
// if any, is stale and replaces it; one that does not get it leaves the running copy's socket
// alone. A client that finds a stale file gets no answer and learns that nothing runs.
#pragma once

#include <QObject>
#include <functional>
#include <string>

namespace sys {

// A stream socket listening at path for this process alone: the lock on the companion file
// path + ".lock" is held for as long as the socket is open, and a socket file left by a process that
// died is replaced. Both descriptors are -1 when another process listens there or the socket cannot
// be made; the socket is non-blocking.
struct ExclusiveSocket {
  int lock_fd = -1;
  int socket_fd = -1;
};
ExclusiveSocket ListenExclusively(const std::string& path);
// Closes both and removes the socket file, which is this process's own.
void CloseExclusive(ExclusiveSocket& socket, const std::string& path);

// The socket's path for an application window of this class and title; "" without a runtime
// folder.
std::string InstanceSocketPath(const std::string& class_name, const std::string& title);

// Listens at path on the calling thread's event loop for as long as it lives, unless another
// process listens there.
class InstanceListener : public QObject {
 public:
  InstanceListener(const std::string& path, std::function<void()> on_raise,
                   QObject* parent = nullptr);
  ~InstanceListener() override;

  bool Listening() const { return socket_.socket_fd >= 0; }
  const std::string& Path() const { return path_; }

 private:
  void Accept();
  void Serve(int fd);

  std::string path_;
  std::function<void()> on_raise_;
  ExclusiveSocket socket_;
};

// Sends request to the copy listening at path and waits up to timeout_ms for its answer; true when
// it answered "ok". Never blocks longer, also when the copy is hung or the file is stale.
bool AskInstance(const std::string& path, const std::string& request, int timeout_ms = 3000);

}  // namespace sys
