/*
 * Lets one process own a local socket and others ask it for something in a single line.
 * ListenExclusively takes a lock file before it touches the socket path, and the lock decides who
 * listens. InstanceListener accepts on the Qt event loop, where Serve gives each connection its
 * own notifier and time limit. AskInstance is the client side: it blocks its caller, within a
 * deadline, and succeeds only on the reply "ok".
 */
#include "platform/system/InstanceChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "platform/system/RuntimeFiles.h"

namespace sys {
namespace {

// A request line is a word; anything longer is not one of ours.
constexpr std::size_t kMaxRequest = 32;
// A client that says nothing is dropped after this long, so that it cannot hold a descriptor.
constexpr int kServeTimeoutMs = 5000;

bool Address(const std::string& path, sockaddr_un* address) {
  *address = sockaddr_un{};
  address->sun_family = AF_UNIX;
  // The terminating zero must fit too, so the longest path is one byte shorter than sun_path.
  if (path.empty() || path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

void WriteAll(int fd, const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    // MSG_NOSIGNAL turns a write to a peer that has gone into an error; otherwise SIGPIPE would
    // end the process.
    const ssize_t written = send(fd, text, left, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    // The sockets do not block, so a full buffer (EAGAIN) also ends up here and the rest of the
    // text is dropped.
    if (written <= 0) return;
    text += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace

std::string InstanceSocketPath(const std::string& class_name, const std::string& title) {
  return RuntimeFile(class_name + "-", title);
}

ExclusiveSocket ListenExclusively(const std::string& path) {
  ExclusiveSocket result;
  sockaddr_un address;
  if (!Address(path, &address)) return result;
  const std::string lock_path = path + ".lock";
  // O_CLOEXEC matters for the lock: a program started from here would otherwise inherit the
  // descriptor and keep the lock after this process ends.
  const int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) return result;
  if (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    // Another process listens here.
    close(lock_fd);
    return result;
  }
  // Whatever is at the path was left by a process that no longer runs.
  unlink(path.c_str());
  const int socket_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (socket_fd >= 0 &&
      bind(socket_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      listen(socket_fd, 16) == 0) {
    return {lock_fd, socket_fd};
  }
  if (socket_fd >= 0) close(socket_fd);
  close(lock_fd);
  return result;
}

void CloseExclusive(ExclusiveSocket& socket, const std::string& path) {
  if (socket.socket_fd >= 0) {
    // Removed while the lock is still held; after its release the path could already belong to the
    // next listener.
    unlink(path.c_str());
    close(socket.socket_fd);
  }
  // Closing releases the lock. The lock file itself stays, because removing it would let two
  // processes lock different files of the same name.
  if (socket.lock_fd >= 0) close(socket.lock_fd);
  socket = {};
}

InstanceListener::InstanceListener(const std::string& path, std::function<void()> on_raise,
                                   QObject* parent)
    : QObject(parent),
      path_(path),
      on_raise_(std::move(on_raise)),
      socket_(ListenExclusively(path)) {
  // Without the lock or the socket the object stays idle and accepts nothing.
  if (socket_.socket_fd < 0) return;
  auto* notifier = new QSocketNotifier(socket_.socket_fd, QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this] { Accept(); });
}

InstanceListener::~InstanceListener() { CloseExclusive(socket_, path_); }

void InstanceListener::Accept() {
  // Takes every waiting connection; the loop ends when accept4 finds none, which works only
  // because the listening socket does not block.
  for (;;) {
    const int fd = accept4(socket_.socket_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    Serve(fd);
  }
}

void InstanceListener::Serve(int fd) {
  // Each connection reads one line on the event loop, without ever blocking it. The descriptor
  // is closed with the last of the connection's handlers, once its notifier is gone.
  struct Connection {
    int fd = -1;
    std::string request;
    ~Connection() { close(fd); }
  };
  auto connection = std::make_shared<Connection>();
  connection->fd = fd;
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  const auto finish = [notifier] {
    notifier->setEnabled(false);
    // Runs inside a signal of the notifier or of its child timer, so the notifier cannot be
    // deleted on the spot.
    notifier->deleteLater();
  };
  auto* timeout = new QTimer(notifier);
  timeout->setSingleShot(true);
  connect(timeout, &QTimer::timeout, notifier, finish);
  // Started once and not renewed by incoming data, so it limits the whole connection.
  timeout->start(kServeTimeoutMs);
  connect(notifier, &QSocketNotifier::activated, this, [this, connection, finish] {
    char chunk[kMaxRequest];
    const ssize_t got = recv(connection->fd, chunk, sizeof chunk, 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (got <= 0) return finish();
    std::string& request = connection->request;
    request.append(chunk, static_cast<std::size_t>(got));
    // A request may come in pieces: "rai" and then "se\n" are joined before the word is cut off at
    // position 5.
    const std::size_t end = request.find('\n');
    if (end == std::string::npos) {
      if (request.size() > kMaxRequest) finish();
      return;
    }
    const std::string word = request.substr(0, end);
    // The callback runs before the reply, so a client that reads "ok" knows it has returned.
    // "raise" gets "ok" even when no callback is set.
    if (word == "raise" && on_raise_) on_raise_();
    WriteAll(connection->fd, word == "ping" || word == "raise" ? "ok\n" : "unknown\n");
    finish();
  });
}

bool AskInstance(const std::string& path, const std::string& request, int timeout_ms) {
  sockaddr_un address;
  if (!Address(path, &address)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // One deadline covers the whole exchange, so a reply that trickles in cannot extend it. With a
  // timeout of 0 the request is still sent, but no reply is read and the result is false.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  const auto wait = [&](short events) {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      // Whole milliseconds are counted, so 0.6 ms left becomes 0 and ends the wait.
      if (left <= 0) return false;
      pollfd entry{fd, events, 0};
      const int ready = poll(&entry, 1, static_cast<int>(left));
      if (ready > 0) return true;
      // After a signal (EINTR) the loop polls again with only the time that remains.
      if (ready == 0 || errno != EINTR) return false;
    }
  };
  bool answered = false;
  // A stale file refuses the connection (ECONNREFUSED); a full queue of a hung copy says EAGAIN.
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    WriteAll(fd, (request + "\n").c_str());
    std::string reply;
    while (reply.find('\n') == std::string::npos && reply.size() < kMaxRequest && wait(POLLIN)) {
      char chunk[kMaxRequest];
      const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (got <= 0) break;
      reply.append(chunk, static_cast<std::size_t>(got));
    }
    // The match is exact: "unknown\n", or an "ok" cut off before its newline, counts as no answer.
    answered = reply == "ok\n";
  }
  close(fd);
  return answered;
}

}  // namespace sys
