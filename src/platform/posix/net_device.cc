// Pads behind a serial device server on Linux: the name resolved by the system's resolver, a
// TCP connection within its time, and the socket under the network line.
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <new>

#include "platform/bounded_format.h"
#include "platform/device_open.h"
#include "platform/network_line.h"
#include "platform/network_name.h"
#include "platform/posix/retry.h"

namespace pdvkit {
namespace platform {
namespace {

// A server that vanishes without a reset (its power cut, its cable pulled) is found by TCP:
// keep-alive probes from 5 s of silence, 3 of them 2 s apart, and written bytes that stay
// unacknowledged for 10 s end the connection.
constexpr int kKeepAliveIdleS = 5;
constexpr int kKeepAliveIntervalS = 2;
constexpr int kKeepAliveCount = 3;
constexpr unsigned kUnacknowledgedMs = 10000;

// Milliseconds for poll from now to `deadline_us`, rounded up; -1 for no deadline.
int poll_ms(uint64_t deadline_us) {
  if (deadline_us == UINT64_MAX) return -1;
  const uint64_t now = monotonic_us();
  if (now >= deadline_us) return 0;
  const uint64_t left = (deadline_us - now + 999) / 1000;
  return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

uint64_t deadline_after(uint32_t milliseconds) {
  return milliseconds == kInfinite ? UINT64_MAX : monotonic_us() + uint64_t{milliseconds} * 1000u;
}

class PosixSocket final : public NetworkSocket {
 public:
  PosixSocket(int fd, int wake_read, int wake_write)
      : fd_(fd), wake_read_(wake_read), wake_write_(wake_write) {}
  ~PosixSocket() override {
    close(fd_);
    close(wake_read_);
    close(wake_write_);
  }

  Received receive(uint8_t *buffer, size_t capacity, size_t *count) override {
    *count = 0;
    const ssize_t n = retry_on_eintr([&] { return recv(fd_, buffer, capacity, MSG_DONTWAIT); });
    if (n > 0) {
      *count = static_cast<size_t>(n);
      return Received::kData;
    }
    if (n == 0) return Received::kClosed;
    const int error = errno;
    if (error == EAGAIN || error == EWOULDBLOCK) return Received::kNothing;
    error_ = error;
    return Received::kFailed;
  }

  bool send_all(const uint8_t *buffer, size_t length, uint32_t limit_ms) override {
    const uint64_t deadline = deadline_after(limit_ms);
    size_t total = 0;
    while (total < length) {
      // MSG_NOSIGNAL: a server that has gone must not raise SIGPIPE in the host.
      const ssize_t n = retry_on_eintr(
          [&] { return ::send(fd_, buffer + total, length - total, MSG_DONTWAIT | MSG_NOSIGNAL); });
      if (n > 0) {
        total += static_cast<size_t>(n);
        continue;
      }
      const int error = n < 0 ? errno : EAGAIN;
      if (error != EAGAIN && error != EWOULDBLOCK) {
        error_ = error;
        return false;
      }
      pollfd out = {fd_, POLLOUT, 0};
      const int ready = retry_on_eintr([&] { return poll(&out, 1, poll_ms(deadline)); });
      if (ready < 0) {
        error_ = errno;
        return false;
      }
      if (ready == 0) {
        error_ = ETIMEDOUT;
        return false;
      }
    }
    return true;
  }

  Wait wait(uint32_t milliseconds, bool with_socket) override {
    const uint64_t deadline = deadline_after(milliseconds);
    pollfd fds[2] = {{wake_read_, POLLIN, 0}, {fd_, POLLIN, 0}};
    const int ready =
        retry_on_eintr([&] { return poll(fds, with_socket ? 2 : 1, poll_ms(deadline)); });
    if (ready < 0) {
      error_ = errno;
      return Wait::kFailed;
    }
    if (ready == 0) return Wait::kTimeout;
    if ((fds[0].revents & POLLIN) != 0) {
      uint8_t sink[64];
      while (::read(wake_read_, sink, sizeof sink) > 0) {
      }
      return Wait::kWoken;
    }
    // Input, an end of the connection or an error: the receive that follows tells which.
    return Wait::kReadable;
  }

  void wake() override {
    const int saved = errno;
    const uint8_t byte = 1;
    // A full pipe already holds a wake-up, so a failed write loses nothing.
    ssize_t ignored = ::write(wake_write_, &byte, 1);
    (void)ignored;
    errno = saved;
  }

  // The descriptor stays open until the line is freed, so that the other thread can never reach
  // a file opened since under the same number; shutdown ends the connection.
  void release() override { (void)shutdown(fd_, SHUT_RDWR); }

  uint32_t error() const override { return static_cast<uint32_t>(error_); }
  uint32_t timeout_error() const override { return ETIMEDOUT; }

 private:
  const int fd_;
  const int wake_read_;
  const int wake_write_;
  int error_ = 0;
};

// The options of a connected socket. Each is worth having, none is needed: a failure is left.
void tune(int fd) {
  const int on = 1;
  // A one-byte ACK must not wait for the peer's delayed acknowledgement.
  (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  (void)setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  (void)setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepAliveIdleS, sizeof kKeepAliveIdleS);
  (void)setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepAliveIntervalS,
                   sizeof kKeepAliveIntervalS);
  (void)setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kKeepAliveCount, sizeof kKeepAliveCount);
  (void)setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &kUnacknowledgedMs, sizeof kUnacknowledgedMs);
}

// The resolver's error codes by name: they are not errno values.
const char *resolver_error_name(int code) {
  switch (code) {
    case EAI_NONAME:
      return "EAI_NONAME";
    case EAI_AGAIN:
      return "EAI_AGAIN";
    case EAI_FAIL:
      return "EAI_FAIL";
    case EAI_FAMILY:
      return "EAI_FAMILY";
    case EAI_MEMORY:
      return "EAI_MEMORY";
    case EAI_SERVICE:
      return "EAI_SERVICE";
    case EAI_SYSTEM:
      return "EAI_SYSTEM";
#ifdef EAI_NODATA
    case EAI_NODATA:
      return "EAI_NODATA";
#endif
    default:
      return "EAI_?";
  }
}

// One attempt at `address` until `deadline_us`: the connected descriptor, or -1 with errno.
int connect_within(const addrinfo &address, uint64_t deadline_us) {
  const int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                        address.ai_protocol);
  if (fd < 0) return -1;
  int error = 0;
  if (connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
    error = errno;
    if (error == EINPROGRESS || error == EINTR) {
      // Looked at in slices, so that a cancel ends the wait.
      int ready = 0;
      while (ready == 0 && !open_cancelled() && monotonic_us() < deadline_us) {
        pollfd out = {fd, POLLOUT, 0};
        const int look = static_cast<int>(kOpenCancelLookMs);
        const int slice = poll_ms(deadline_us) < look ? poll_ms(deadline_us) : look;
        ready = retry_on_eintr([&] { return poll(&out, 1, slice); });
      }
      socklen_t size = sizeof error;
      if (ready == 0) {
        error = open_cancelled() ? ECANCELED : ETIMEDOUT;
      } else if (ready < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
        error = errno;
      }
    }
  }
  if (error != 0) {
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace

SerialDevice *open_network_device(const char *name) {
  NetworkName parsed;
  if (!take_network_name(name, &parsed)) return nullptr;
  addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo *addresses = nullptr;
  // The resolver takes the time it takes: the library cannot bound it (an address avoids it).
  const int resolved = getaddrinfo(parsed.host, parsed.port, &hints, &addresses);
  if (resolved != 0) {
    const uint32_t error = resolved == EAI_SYSTEM ? static_cast<uint32_t>(errno) : 0;
    char detail[kNetworkHostSize + 64];
    format_cut(detail, sizeof detail, "the host %s does not resolve (%s)", parsed.host,
               resolver_error_name(resolved));
    record_open_failure(resolved == EAI_MEMORY ? OpenReason::kNoResources : OpenReason::kNotFound,
                        error, detail);
    return nullptr;
  }
  const uint64_t deadline = monotonic_us() + uint64_t{kConnectMs} * 1000u;
  int fd = -1;
  int error = ETIMEDOUT;
  for (const addrinfo *at = addresses; at != nullptr && fd < 0; at = at->ai_next) {
    fd = connect_within(*at, deadline);
    if (fd < 0) error = errno;
    // The time is the whole open's, not each address's.
    if (fd < 0 && (error == ETIMEDOUT || error == ECANCELED)) break;
  }
  freeaddrinfo(addresses);
  if (fd < 0) {
    const ConnectFailure how = error == ECONNREFUSED ? ConnectFailure::kRefused
                               : error == ETIMEDOUT  ? ConnectFailure::kTimedOut
                               : error == ECANCELED  ? ConnectFailure::kCancelled
                                                     : ConnectFailure::kOther;
    record_connect_failure(parsed, how, static_cast<uint32_t>(error));
    return nullptr;
  }
  tune(fd);
  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = errno;
    close(fd);
    record_open_failure(OpenReason::kNoResources, static_cast<uint32_t>(error),
                        "no wake-up pipe for its reader");
    return nullptr;
  }
  NetworkSocket *socket = new (std::nothrow) PosixSocket(fd, wake[0], wake[1]);
  if (socket == nullptr) {
    close(fd);
    close(wake[0]);
    close(wake[1]);
    record_open_failure(OpenReason::kNoResources, ENOMEM, "no memory for the connection");
    return nullptr;
  }
  return open_network_line(socket, parsed);
}

}  // namespace platform
}  // namespace pdvkit
