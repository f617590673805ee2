// A pad's line behind a serial device server: the SerialDevice over a connected TCP socket, raw
// or in RFC 2217's Telnet, and the open's dialogue with the server. Platform-neutral: each
// backend gives it a NetworkSocket (platform/posix/net_device.cc, platform/win32/net_device.cc).
//
// Timing: no output queue can be asked over the network, so output_queued cannot tell, and the
// wait for the pad's acknowledgement starts when the packet's bytes have been written and their
// line time has passed (pinpad/line_timing.h).
#ifndef PDVKIT_PLATFORM_NETWORK_LINE_H_
#define PDVKIT_PLATFORM_NETWORK_LINE_H_

#include <stddef.h>
#include <stdint.h>

#include "platform/network_name.h"
#include "platform/platform.h"

namespace pdvkit {
namespace platform {

// The longest the open waits for an RFC 2217 server to agree to binary mode and the COM port
// option, and for its answers to the line settings.
constexpr uint32_t kNegotiationMs = 3000;
constexpr uint32_t kSettingsAnswerMs = 2000;
// How long an open waits, sending nothing, for a server that closes at once (a port already in
// use), before the RFC 2217 negotiation.
constexpr uint32_t kEarlyCloseWaitMs = 100;
// How much of the text a server sends before it closes the message keeps.
constexpr size_t kServerTextSize = 120;

// One connected TCP socket, as the backend makes it. The reader thread (receive, wait) and the
// caller's thread (everything, receive included, under the line's lock) use it at once.
class NetworkSocket {
 public:
  virtual ~NetworkSocket() = default;

  enum class Received {
    kData,     // `*count` bytes, at least one
    kNothing,  // nothing queued now
    kClosed,   // the server ended the connection
    kFailed,   // reset or another error (error())
  };
  // Takes what is queued, without waiting.
  virtual Received receive(uint8_t *buffer, size_t capacity, size_t *count) = 0;
  // Sends all `length` bytes, waiting for room no longer than `limit_ms` in all (kInfinite: no
  // limit). False on a failure or a time-out, with error() set.
  virtual bool send_all(const uint8_t *buffer, size_t length, uint32_t limit_ms) = 0;

  enum class Wait { kReadable, kWoken, kTimeout, kFailed };
  // Waits until input is queued or the connection has ended (only when `with_socket`), wake()
  // is called, or `milliseconds` pass (kInfinite: no limit).
  virtual Wait wait(uint32_t milliseconds, bool with_socket) = 0;
  // Makes a wait return soon. Any thread; async-signal-safe on POSIX, errno kept.
  virtual void wake() = 0;
  // Ends the connection now; the socket stays valid for the other thread, which finds it closed.
  virtual void release() = 0;
  // The system's error of the last call that failed (errno, WSAGetLastError()).
  virtual uint32_t error() const = 0;
  // The error of a time-out (ETIMEDOUT, WSAETIMEDOUT).
  virtual uint32_t timeout_error() const = 0;
};

// Opens the line over `socket`, connected to the server `name` names: in RFC 2217 mode the
// option negotiation, in raw mode the short wait for a server that closes at once. Takes the
// socket, and frees it when the open fails. Null on failure, recorded with its reason: BUSY for
// a server that closes (with the text it sent), SETTINGS_REFUSED for a refusal of binary mode or
// the COM port option, OTHER for a time-out or an error.
SerialDevice *open_network_line(NetworkSocket *socket, const NetworkName &name);

// ---- The backend's part ------------------------------------------------------------------------
// Opens the network name `name`: resolves its host, connects within kConnectMs, and hands the
// socket to open_network_line. Null on failure, recorded: NOT_FOUND for a host that does not
// resolve or a port where nothing listens, BAD_ARGUMENT for a name that is not one, OTHER for a
// time-out or another error.
SerialDevice *open_network_device(const char *name);
constexpr uint32_t kConnectMs = 3000;

// Reads `name` into `out` as parse_network_name does; false, with the failure recorded as
// BAD_ARGUMENT, when it is not a network name the library takes.
bool take_network_name(const char *name, NetworkName *out);

// How a backend's connection to the server failed, for record_connect_failure.
enum class ConnectFailure {
  kRefused,    // nothing listens: NOT_FOUND
  kTimedOut,   // no answer within kConnectMs: OTHER
  kCancelled,  // the open's cancel (OpenCancelScope): OTHER
  kOther,      // OTHER
};
// Records the failed connection to `name` with the system's `error`.
void record_connect_failure(const NetworkName &name, ConnectFailure how, uint32_t error);

}  // namespace platform
}  // namespace pdvkit

#endif  // PDVKIT_PLATFORM_NETWORK_LINE_H_
