// The display check: a socket of our own, connected and given the opening of the X connection
// set-up, then closed. Everything waits with poll() against the caller's deadline.
#include "platform/posix/keyboard_x11_display.h"

#include <netdb.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/char_class.h"
#include "base/numbers.h"
#include "platform/posix/retry.h"

namespace pdvkit {
namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

int milliseconds_left(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for `events` on `socket` until the deadline; true when they came.
bool wait_for(int socket, short events, Clock::time_point deadline) {
  pollfd p{socket, events, 0};
  return retry_on_eintr([&] { return poll(&p, 1, milliseconds_left(deadline)); }) > 0;
}

// The opening of a connection set-up: little-endian, protocol 11.0, no authorization. A server
// answers it at once, with its set-up or with a refusal.
constexpr unsigned char kSetupRequest[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The connection, open, when the display answered on it; -1 when it did not.
int answers_at(const sockaddr *address, socklen_t length, Clock::time_point deadline) {
  const int socket_fd = socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (socket_fd < 0) return -1;
  bool answered = false;
  int rc = connect(socket_fd, address, length);
  if (rc != 0 && (errno == EINPROGRESS || errno == EAGAIN) &&
      wait_for(socket_fd, POLLOUT, deadline)) {
    int error = 0;
    socklen_t error_length = sizeof error;
    rc = getsockopt(socket_fd, SOL_SOCKET, SO_ERROR, &error, &error_length) == 0 && error == 0 ? 0
                                                                                               : -1;
  }
  // MSG_NOSIGNAL: a peer that has gone must not raise SIGPIPE in the host.
  if (rc == 0 && send(socket_fd, kSetupRequest, sizeof kSetupRequest, MSG_NOSIGNAL) ==
                     static_cast<ssize_t>(sizeof kSetupRequest)) {
    unsigned char reply = 0;
    answered = wait_for(socket_fd, POLLIN, deadline) && recv(socket_fd, &reply, 1, 0) == 1;
  }
  if (answered) return socket_fd;
  close(socket_fd);
  return -1;
}

int local_answers(const char *path, Clock::time_point deadline) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const size_t n = strlen(path);
  if (n + 1 >= sizeof address.sun_path) return -1;
  // The X server listens on the abstract name first on Linux, then on the file, as Xlib tries them.
  memcpy(address.sun_path + 1, path, n);
  const socklen_t abstract_length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
  const int abstract =
      answers_at(reinterpret_cast<sockaddr *>(&address), abstract_length, deadline);
  if (abstract >= 0) return abstract;
  memset(address.sun_path, 0, sizeof address.sun_path);
  memcpy(address.sun_path, path, n);
  return answers_at(reinterpret_cast<sockaddr *>(&address), sizeof address, deadline);
}

bool all_digits(const char *begin, const char *end) {
  if (begin == end) return false;
  for (const char *p = begin; p < end; ++p) {
    if (!is_digit(*p)) return false;
  }
  return true;
}

// "N" or "N.S": the display number N, of at most five digits, within what a TCP port can add to
// 6000; the screen S, any digits.
bool parse_number(const char *begin, const char *end, unsigned *number) {
  const char *dot = static_cast<const char *>(memchr(begin, '.', static_cast<size_t>(end - begin)));
  const size_t digits = static_cast<size_t>((dot != nullptr ? dot : end) - begin);
  uint64_t value = 0;
  if (digits > 5 || !read_decimal(begin, digits, 65535 - 6000, &value)) return false;
  if (dot != nullptr && !all_digits(dot + 1, end)) return false;
  *number = static_cast<unsigned>(value);
  return true;
}

}  // namespace

bool copy_display_name(char (&name)[kMaxDisplayName + 1]) {
  const char *value = getenv("DISPLAY");
  if (value == nullptr) return false;
  const size_t n = strnlen(value, kMaxDisplayName + 1);
  if (n == 0 || n > kMaxDisplayName) return false;
  memcpy(name, value, n);
  name[n] = '\0';
  return true;
}

bool parse_display_name(const char *name, DisplayPlace *place) {
  *place = DisplayPlace{};
  const size_t length = strlen(name);
  if (length == 0 || length > kMaxDisplayName) return false;
  const char *end = name + length;
  const char *colon = strrchr(name, ':');
  unsigned number = 0;
  if (name[0] == '/') {
    // A socket path, optionally followed by ":N".
    const char *path_end = colon != nullptr && parse_number(colon + 1, end, &number) ? colon : end;
    const size_t n = static_cast<size_t>(path_end - name);
    if (n >= sizeof place->path) return false;
    place->local = true;
    memcpy(place->path, name, n);
    return true;
  }
  if (colon == nullptr || !parse_number(colon + 1, end, &number)) return false;
  const char *host = name;
  const char *slash =
      static_cast<const char *>(memchr(name, '/', static_cast<size_t>(colon - name)));
  bool unix_only = false;
  if (slash != nullptr) {
    const size_t protocol = static_cast<size_t>(slash - name);
    unix_only = protocol == 4 && memcmp(name, "unix", 4) == 0;
    const bool tcp = (protocol == 3 && memcmp(name, "tcp", 3) == 0) ||
                     (protocol == 4 && memcmp(name, "inet", 4) == 0) ||
                     (protocol == 5 && memcmp(name, "inet6", 5) == 0);
    if (!unix_only && !tcp) return false;
    host = slash + 1;
  }
  size_t host_length = static_cast<size_t>(colon - host);
  if (host_length > 0 && host[host_length - 1] == ':') return false;  // DECnet
  if (host_length >= 2 && host[0] == '[' && host[host_length - 1] == ']') {
    ++host;
    host_length -= 2;
  }
  if (unix_only || host_length == 0 || (host_length == 4 && memcmp(host, "unix", 4) == 0)) {
    place->local = true;
    snprintf(place->path, sizeof place->path, "/tmp/.X11-unix/X%u", number);
    return true;
  }
  memcpy(place->host, host, host_length);
  place->host[host_length] = '\0';
  place->port = 6000 + number;
  return true;
}

int check_display(const char *name, Clock::time_point deadline) {
  DisplayPlace place;
  if (!parse_display_name(name, &place)) return -1;
  if (place.local) return local_answers(place.path, deadline);
  char port[8];
  snprintf(port, sizeof port, "%u", place.port);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  if (getaddrinfo(place.host, port, &hints, &found) != 0) return -1;
  int answered = -1;
  for (addrinfo *a = found; a != nullptr && answered < 0; a = a->ai_next) {
    answered = answers_at(a->ai_addr, a->ai_addrlen, deadline);
  }
  freeaddrinfo(found);
  return answered;
}

}  // namespace platform
}  // namespace pdvkit
