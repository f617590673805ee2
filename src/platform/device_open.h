// Why a serial device did not open, kept for the thread that opened it, and the device a host
// named instead of a port number. The common part (device_open.cc) keeps the outcome and lays
// out its message; each backend opens the device and says which reason its system's error is.
#ifndef PDVKIT_PLATFORM_DEVICE_OPEN_H_
#define PDVKIT_PLATFORM_DEVICE_OPEN_H_

#include <stddef.h>
#include <stdint.h>

#include "platform/platform.h"

namespace pdvkit {
namespace platform {

// The reasons, numbered as the library's interface numbers them.
enum class OpenReason : int {
  kOk = 0,
  kNotFound = 1,         // no such device or COM port
  kAccessDenied = 2,     // the user may not open it
  kBusy = 3,             // another program (or this one) holds it
  kNotSerial = 4,        // it exists but is not a serial device
  kSettingsRefused = 5,  // it did not take the pad's line settings
  kBadArgument = 6,      // port out of range; null, empty or over-long name
  kNoResources = 7,      // no memory or thread
  kOther = 8,
};

// The reason as its interface constant names it, without the prefix: "BUSY". "OTHER" for a value
// outside the list.
const char *open_reason_name(OpenReason reason);

// The message's buffer, the NUL included.
constexpr size_t kOpenMessageSize = 512;
// The longest device name a host may give, the NUL included; a longer one is refused.
constexpr size_t kDeviceNameSize = 4096;

// The last open of a serial device on one thread.
struct OpenOutcome {
  OpenReason reason;
  // errno or GetLastError() of the failure, 0 when the system gave none.
  uint32_t system_error;
  // One line of English naming the device, the system's code and what would help; "" after a
  // success.
  char message[kOpenMessageSize];
};

// The calling thread's; reason kOk and an empty message before any open.
const OpenOutcome &last_open_outcome();
void record_open_success();
// Records a failed open of the device being opened on this thread (set_opening_port or a
// NamedDeviceScope named it): "cannot open NAME: PHRASE (CODE): DETAIL", where PHRASE says the
// reason in words, CODE is the system's name of `system_error` (left out when it is 0) and DETAIL
// is `detail` (left out when null or empty). Cut to the buffer; control characters become '?'.
void record_open_failure(OpenReason reason, uint32_t system_error, const char *detail);

// Names the device of COM port `port` as the one being opened on this thread, unless a
// NamedDeviceScope is alive on it.
void set_opening_port(uint32_t port);
// The device being opened on this thread (or last opened), as a trace line labels it: "COM3 =
// /dev/ttyS2" ("COM0 = ?" when the port has no device), or for a named device "NAME" or "NAME =
// RESOLVED" (a link and the tty it leads to, a relative path and where it is). Cut to `size`.
void opening_label(char *out, size_t size);

// While alive, the device being opened on this thread is `name`, and the next open_serial_device
// on this thread opens it in place of its port's device. `name` (not null, not empty, shorter
// than kDeviceNameSize) must outlive the scope.
class NamedDeviceScope {
 public:
  explicit NamedDeviceScope(const char *name);
  ~NamedDeviceScope();
  NamedDeviceScope(const NamedDeviceScope &) = delete;
  NamedDeviceScope &operator=(const NamedDeviceScope &) = delete;
};
// The name of the scope alive on this thread that no open has taken yet, or null; taking it
// makes it null for the rest of the scope.
const char *take_named_device();

// While alive, the waits of an open on this thread for the network (the connection, the server's
// negotiation and answers) give up soon after `cancelled(context)` turns true: the open then
// fails with reason kOther. `cancelled` is called on this thread only.
using OpenCancelled = bool (*)(const void *context);
class OpenCancelScope {
 public:
  OpenCancelScope(OpenCancelled cancelled, const void *context);
  ~OpenCancelScope();
  OpenCancelScope(const OpenCancelScope &) = delete;
  OpenCancelScope &operator=(const OpenCancelScope &) = delete;
};
// True when the scope alive on this thread says its open is to stop.
bool open_cancelled();
// How often a wait that a cancel may end looks at it.
constexpr uint32_t kOpenCancelLookMs = 20;

// Opens the device a host named: a network name ("tcp://HOST:PORT", "socket://HOST:PORT",
// "rfc2217://HOST:PORT") through the network line, any other name as the backend opens it. Null
// on failure, recorded with its reason.
SerialDevice *open_device_by_name(const char *name);

// "COM<n>" in any case, n a decimal number (leading zeros allowed, up to 4294967295): true, with
// n in `*number`.
bool parse_com_name(const char *name, uint32_t *number);

// ---- The backend's part ------------------------------------------------------------------------
// Opens `name` as the named device: on Linux a path (links followed); on Windows "COM<n>" for any
// n, "\\.\NAME", or a path as CreateFileA takes it. Null on failure, recorded with its reason.
SerialDevice *open_named_serial_device(const char *name);
// What the system calls the device a host named, when that differs from the name: the tty a
// link or relative path leads to (Linux), "\\.\COM<n>" for "COM<n>" (Windows). False otherwise.
bool resolve_device_name(const char *name, char *out, size_t size);
// Whether "COM<n>" names a device for n above 255 (Windows), or is out of range (Linux).
bool com_names_beyond_port_range();
// The system's name of error `code`: "EBUSY", "ERROR_ACCESS_DENIED (5)"; "errno 200" or
// "error 9999" for one the backend does not know. Never the system's localised text.
void system_error_name(uint32_t code, char *out, size_t size);
// The calling thread's errno or GetLastError(), and setting it to 0, around a device call that
// reports only true or false.
uint32_t last_system_error();
void clear_system_error();

}  // namespace platform
}  // namespace pdvkit

#endif  // PDVKIT_PLATFORM_DEVICE_OPEN_H_
