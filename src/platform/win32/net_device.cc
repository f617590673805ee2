// Pads behind a serial device server on Windows: Winsock, loaded from the system folder at the
// first network open so that the DLL's import table, and Windows XP's support, stay as they were.
// Only what XP's ws2_32.dll has: getaddrinfo for the name, select for every wait (no WSAPoll, no
// inet_pton). WSAStartup runs at that first open, never from DllMain; the library never calls
// WSACleanup, which would pull Winsock from under a host that uses it too.
#include <stdio.h>
#include <string.h>

#include <new>

// Before windows.h (win32.h): the Winsock 2 declarations, not Winsock 1's.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mstcpip.h>

#include "platform/bounded_format.h"
#include "platform/device_open.h"
#include "platform/network_line.h"
#include "platform/network_name.h"
#include "platform/win32/win32.h"

namespace pdvkit {
namespace platform {
namespace {

// The Winsock errors a connection meets, by number: mingw's names vary between its versions.
constexpr uint32_t kWouldBlock = 10035;         // WSAEWOULDBLOCK
constexpr uint32_t kTimedOut = 10060;           // WSAETIMEDOUT
constexpr uint32_t kConnectionRefused = 10061;  // WSAECONNREFUSED
constexpr uint32_t kCancelled = 10103;          // WSAECANCELLED
constexpr uint32_t kNotEnoughMemory = 8;        // ERROR_NOT_ENOUGH_MEMORY

// A server that vanishes without a reset is found by keep-alive probes from 5 s of silence,
// 2 s apart (Windows sends ten before it gives up).
constexpr ULONG kKeepAliveIdleMs = 5000;
constexpr ULONG kKeepAliveIntervalMs = 2000;

struct Winsock {
  int(WSAAPI *startup)(WORD, LPWSADATA) = nullptr;
  int(WSAAPI *last_error)() = nullptr;
  SOCKET(WSAAPI *socket)(int, int, int) = nullptr;
  int(WSAAPI *close_socket)(SOCKET) = nullptr;
  int(WSAAPI *connect)(SOCKET, const sockaddr *, int) = nullptr;
  int(WSAAPI *select)(int, fd_set *, fd_set *, fd_set *, const timeval *) = nullptr;
  int(WSAAPI *send)(SOCKET, const char *, int, int) = nullptr;
  int(WSAAPI *recv)(SOCKET, char *, int, int) = nullptr;
  int(WSAAPI *setsockopt)(SOCKET, int, int, const char *, int) = nullptr;
  int(WSAAPI *getsockopt)(SOCKET, int, int, char *, int *) = nullptr;
  int(WSAAPI *ioctlsocket)(SOCKET, long, u_long *) = nullptr;
  int(WSAAPI *shutdown)(SOCKET, int) = nullptr;
  int(WSAAPI *getaddrinfo)(const char *, const char *, const addrinfo *, addrinfo **) = nullptr;
  void(WSAAPI *freeaddrinfo)(addrinfo *) = nullptr;
  // Optional: the keep-alive's timing.
  int(WSAAPI *ioctl)(SOCKET, DWORD, void *, DWORD, void *, DWORD, DWORD *, void *,
                     void *) = nullptr;
  bool ready = false;  // every function found, and WSAStartup succeeded
  uint32_t error = 0;  // why not: GetLastError of the load, or WSAStartup's result
};

Winsock g_winsock;              // filled at the first network open, kept for the process's life
volatile LONG g_winsock_state;  // 0 not filled, 1 being filled, 2 filled

void load_winsock(Winsock *w) {
  const HMODULE module = load_system_library("ws2_32.dll");
  if (module == nullptr) {
    w->error = ::GetLastError();
    return;
  }
  const bool found = find_function(module, "WSAStartup", &w->startup) &&
                     find_function(module, "WSAGetLastError", &w->last_error) &&
                     find_function(module, "socket", &w->socket) &&
                     find_function(module, "closesocket", &w->close_socket) &&
                     find_function(module, "connect", &w->connect) &&
                     find_function(module, "select", &w->select) &&
                     find_function(module, "send", &w->send) &&
                     find_function(module, "recv", &w->recv) &&
                     find_function(module, "setsockopt", &w->setsockopt) &&
                     find_function(module, "getsockopt", &w->getsockopt) &&
                     find_function(module, "ioctlsocket", &w->ioctlsocket) &&
                     find_function(module, "shutdown", &w->shutdown) &&
                     find_function(module, "getaddrinfo", &w->getaddrinfo) &&
                     find_function(module, "freeaddrinfo", &w->freeaddrinfo);
  if (!found) {
    w->error = ::GetLastError();
    return;
  }
  (void)find_function(module, "WSAIoctl", &w->ioctl);
  WSADATA data;
  const int started = w->startup(MAKEWORD(2, 2), &data);
  w->error = static_cast<uint32_t>(started);
  w->ready = started == 0;
}

// The first network open loads Winsock; one that starts meanwhile waits for it.
const Winsock &winsock() {
  if (::InterlockedCompareExchange(&g_winsock_state, 1, 0) == 0) {
    load_winsock(&g_winsock);
    ::InterlockedExchange(&g_winsock_state, 2);
  } else {
    while (::InterlockedCompareExchange(&g_winsock_state, 2, 2) != 2) ::Sleep(1);
  }
  return g_winsock;
}

uint64_t deadline_after(uint32_t milliseconds) {
  return milliseconds == kInfinite ? UINT64_MAX : monotonic_us() + uint64_t{milliseconds} * 1000u;
}

// A select on `s` alone, no longer than `milliseconds`: 1 ready, 0 not yet, -1 failed. The set is
// filled by hand, since FD_ISSET is a function of ws2_32 that the DLL does not import.
int select_one(const Winsock &w, SOCKET s, bool for_write, uint32_t milliseconds) {
  fd_set ready;
  ready.fd_count = 1;
  ready.fd_array[0] = s;
  fd_set failed;
  failed.fd_count = 1;
  failed.fd_array[0] = s;
  timeval wait;
  wait.tv_sec = static_cast<long>(milliseconds / 1000);
  wait.tv_usec = static_cast<long>((milliseconds % 1000) * 1000);
  const int n = w.select(0, for_write ? nullptr : &ready, for_write ? &ready : nullptr,
                         for_write ? &failed : nullptr, &wait);
  if (n == SOCKET_ERROR) return -1;
  return n > 0 ? 1 : 0;
}

// Milliseconds from now to `deadline_us`, no more than one reader period: every wait here runs in
// such slices, so that a wake-up or a cancel is seen within one.
uint32_t slice_until(uint64_t deadline_us) {
  if (deadline_us == UINT64_MAX) return kReaderPeriodMs;
  const uint64_t now = monotonic_us();
  if (now >= deadline_us) return 0;
  const uint64_t left = (deadline_us - now + 999) / 1000;
  return left < kReaderPeriodMs ? static_cast<uint32_t>(left) : kReaderPeriodMs;
}

class WinsockSocket final : public NetworkSocket {
 public:
  WinsockSocket(const Winsock &w, SOCKET s) : w_(w), socket_(s) {}
  ~WinsockSocket() override { w_.close_socket(socket_); }

  Received receive(uint8_t *buffer, size_t capacity, size_t *count) override {
    *count = 0;
    const int wanted = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(capacity);
    const int n = w_.recv(socket_, reinterpret_cast<char *>(buffer), wanted, 0);
    if (n > 0) {
      *count = static_cast<size_t>(n);
      return Received::kData;
    }
    if (n == 0) return Received::kClosed;
    const uint32_t error = static_cast<uint32_t>(w_.last_error());
    if (error == kWouldBlock) return Received::kNothing;
    error_ = error;
    return Received::kFailed;
  }

  bool send_all(const uint8_t *buffer, size_t length, uint32_t limit_ms) override {
    const uint64_t deadline = deadline_after(limit_ms);
    size_t total = 0;
    while (total < length) {
      const size_t left = length - total;
      const int chunk = left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
      const int n = w_.send(socket_, reinterpret_cast<const char *>(buffer + total), chunk, 0);
      if (n > 0) {
        total += static_cast<size_t>(n);
        continue;
      }
      const uint32_t error = static_cast<uint32_t>(w_.last_error());
      if (n == SOCKET_ERROR && error != kWouldBlock) {
        error_ = error;
        return false;
      }
      const uint32_t slice = slice_until(deadline);
      if (slice == 0) {
        error_ = kTimedOut;
        return false;
      }
      if (select_one(w_, socket_, true, slice) < 0) {
        error_ = static_cast<uint32_t>(w_.last_error());
        return false;
      }
    }
    return true;
  }

  Wait wait(uint32_t milliseconds, bool with_socket) override {
    const uint64_t deadline = deadline_after(milliseconds);
    for (;;) {
      if (::InterlockedExchange(&woken_, 0) != 0) return Wait::kWoken;
      const uint32_t slice = slice_until(deadline);
      if (slice == 0) return Wait::kTimeout;
      if (!with_socket) {
        ::Sleep(slice);
        continue;
      }
      // Input, an end of the connection or an error: the receive that follows tells which.
      const int ready = select_one(w_, socket_, false, slice);
      if (ready < 0) {
        error_ = static_cast<uint32_t>(w_.last_error());
        return Wait::kFailed;
      }
      if (ready > 0) return Wait::kReadable;
    }
  }

  // Seen by the waiting thread within one reader period.
  void wake() override { ::InterlockedExchange(&woken_, 1); }

  // The socket stays open until the line is freed; shutdown ends the connection.
  void release() override { (void)w_.shutdown(socket_, SD_BOTH); }

  uint32_t error() const override { return error_; }
  uint32_t timeout_error() const override { return kTimedOut; }

 private:
  const Winsock &w_;
  const SOCKET socket_;
  volatile LONG woken_ = 0;
  uint32_t error_ = 0;
};

// The options of a connected socket. Each is worth having, none is needed: a failure is left.
void tune(const Winsock &w, SOCKET s) {
  const BOOL on = TRUE;
  // A one-byte ACK must not wait for the peer's delayed acknowledgement.
  (void)w.setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on), sizeof on);
  (void)w.setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char *>(&on), sizeof on);
  if (w.ioctl != nullptr) {
    tcp_keepalive timing;
    timing.onoff = 1;
    timing.keepalivetime = kKeepAliveIdleMs;
    timing.keepaliveinterval = kKeepAliveIntervalMs;
    DWORD returned = 0;
    (void)w.ioctl(s, SIO_KEEPALIVE_VALS, &timing, sizeof timing, nullptr, 0, &returned, nullptr,
                  nullptr);
  }
}

// One attempt at `address` until `deadline_us`, in non-blocking mode, which the socket keeps:
// the connected socket, or INVALID_SOCKET with `*error` set.
SOCKET connect_within(const Winsock &w, const addrinfo &address, uint64_t deadline_us,
                      uint32_t *error) {
  const SOCKET s = w.socket(address.ai_family, address.ai_socktype, address.ai_protocol);
  if (s == INVALID_SOCKET) {
    *error = static_cast<uint32_t>(w.last_error());
    return INVALID_SOCKET;
  }
  u_long non_blocking = 1;
  *error = 0;
  if (w.ioctlsocket(s, FIONBIO, &non_blocking) != 0) {
    *error = static_cast<uint32_t>(w.last_error());
  } else if (w.connect(s, address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0) {
    *error = static_cast<uint32_t>(w.last_error());
    if (*error == kWouldBlock) {
      // A failed connection shows in the exception set, a made one in the write set.
      *error = kTimedOut;
      for (;;) {
        if (open_cancelled()) {
          *error = kCancelled;
          break;
        }
        const uint32_t slice = slice_until(deadline_us);
        if (slice == 0) break;
        fd_set writable;
        writable.fd_count = 1;
        writable.fd_array[0] = s;
        fd_set failed;
        failed.fd_count = 1;
        failed.fd_array[0] = s;
        timeval wait;
        wait.tv_sec = 0;
        wait.tv_usec = static_cast<long>(slice) * 1000;
        const int n = w.select(0, nullptr, &writable, &failed, &wait);
        if (n == SOCKET_ERROR) {
          *error = static_cast<uint32_t>(w.last_error());
          break;
        }
        if (n == 0) continue;
        if (failed.fd_count > 0) {
          int code = 0;
          int size = sizeof code;
          *error =
              w.getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&code), &size) == 0 &&
                      code != 0
                  ? static_cast<uint32_t>(code)
                  : kConnectionRefused;
        } else {
          *error = 0;
        }
        break;
      }
    }
  }
  if (*error != 0) {
    w.close_socket(s);
    return INVALID_SOCKET;
  }
  return s;
}

}  // namespace

SerialDevice *open_network_device(const char *name) {
  NetworkName parsed;
  if (!take_network_name(name, &parsed)) return nullptr;
  const Winsock &w = winsock();
  if (!w.ready) {
    record_open_failure(OpenReason::kOther, w.error, "Winsock (ws2_32.dll) did not start");
    return nullptr;
  }
  addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo *addresses = nullptr;
  // The resolver takes the time it takes: the library cannot bound it (an address avoids it).
  const int resolved = w.getaddrinfo(parsed.host, parsed.port, &hints, &addresses);
  if (resolved != 0) {
    char detail[kNetworkHostSize + 64];
    format_cut(detail, sizeof detail, "the host %s does not resolve", parsed.host);
    record_open_failure(OpenReason::kNotFound, static_cast<uint32_t>(resolved), detail);
    return nullptr;
  }
  const uint64_t deadline = monotonic_us() + uint64_t{kConnectMs} * 1000u;
  SOCKET s = INVALID_SOCKET;
  uint32_t error = kTimedOut;
  for (const addrinfo *at = addresses; at != nullptr && s == INVALID_SOCKET; at = at->ai_next) {
    s = connect_within(w, *at, deadline, &error);
    // The time is the whole open's, not each address's.
    if (s == INVALID_SOCKET && (error == kTimedOut || error == kCancelled)) break;
  }
  w.freeaddrinfo(addresses);
  if (s == INVALID_SOCKET) {
    const ConnectFailure how = error == kConnectionRefused ? ConnectFailure::kRefused
                               : error == kTimedOut        ? ConnectFailure::kTimedOut
                               : error == kCancelled       ? ConnectFailure::kCancelled
                                                           : ConnectFailure::kOther;
    record_connect_failure(parsed, how, error);
    return nullptr;
  }
  tune(w, s);
  NetworkSocket *socket = new (std::nothrow) WinsockSocket(w, s);
  if (socket == nullptr) {
    w.close_socket(s);
    record_open_failure(OpenReason::kNoResources, kNotEnoughMemory, "no memory for the connection");
    return nullptr;
  }
  return open_network_line(socket, parsed);
}
}  // namespace platform
}  // namespace pdvkit
