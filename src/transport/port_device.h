// What the library's own pad link asks of a SerialPort beyond its exported members: whether the
// packet it wrote has left the device, and whether the device has gone.
#ifndef PDVKIT_TRANSPORT_PORT_DEVICE_H_
#define PDVKIT_TRANSPORT_PORT_DEVICE_H_

#include <stdint.h>

#include "pdvkit/transport.hpp"
#include "platform/platform.h"

namespace pdvkit {
namespace transport {

// A friend of SerialPort.
class PortAccess {
 public:
  // The port's open device, or null.
  static platform::SerialDevice *device(const SerialPort &port);
  // True from a successful Open to Close: the reader thread runs.
  static bool is_open(const SerialPort &port);
};

// Waits until the device of `port` holds nothing more for output, looking at its output queue
// every few milliseconds, but not past `limit_us` (platform::monotonic_us time). Returns true and
// sets `*drained_us` to when the queue was found empty; a device that cannot tell counts as
// drained at once. Returns false when bytes were still queued at `limit_us`, or the port is not
// open. Never waits in the system's own drain, which does not return while CTS holds the line.
bool wait_until_sent(const SerialPort &port, uint64_t limit_us, uint64_t *drained_us);

// Wakes the caller of `port` waiting for input, through its reader (SerialDevice::wake_caller);
// nothing when the port has no device. Any thread; async-signal-safe on POSIX.
void wake_caller(const SerialPort &port);

// True when the device of `port` has gone away (unplugged); false when it is there or the port
// is not open.
bool device_gone(const SerialPort &port);

}  // namespace transport
}  // namespace pdvkit

#endif  // PDVKIT_TRANSPORT_PORT_DEVICE_H_
