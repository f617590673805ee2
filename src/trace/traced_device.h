// The line trace of a port: a device that wraps the one a port opened, passes every operation on
// to it, and writes what goes by into the file that PDVKIT_TRACE names. Each traced device owns
// its session (file, lock, the received bytes that do not make a whole unit yet), so any number
// of ports are traced at once. The trace never changes what the link does: a file that fails only
// ends the tracing.
//
// The caller's thread and the port's reader use a traced device at the same time, as they use
// any device; the session has its own lock, and the ring buffer's lock is never held around it.
#ifndef PDVKIT_TRACE_TRACED_DEVICE_H_
#define PDVKIT_TRACE_TRACED_DEVICE_H_

#include <stdint.h>

#include "platform/platform.h"

namespace pdvkit {
namespace trace {

// The device decorator of the trace. Reads PDVKIT_TRACE (and PDVKIT_TRACE_MAX,
// PDVKIT_TRACE_CLEAR) each time a port opens: when a file is named and opens, returns a traced
// device that owns `device` and labels its lines with COM port `port` and `device_name` ("?"
// when null); otherwise returns `device` itself. Never returns null.
platform::SerialDevice *trace_device(platform::SerialDevice *device, uint8_t port,
                                     const char *device_name);

// The clocks a traced device reads: the monotonic one, by which it tells the pauses between
// received bytes, and the wall clock of its lines' times, both in microseconds.
class TraceClock {
 public:
  virtual ~TraceClock() = default;
  virtual uint64_t monotonic_us() = 0;
  virtual uint64_t wall_clock_us() = 0;
};

// As above, with `clock` in place of the platform's clocks (for tests, which play pauses without
// waiting for them); `clock` must outlive the traced device.
platform::SerialDevice *trace_device(platform::SerialDevice *device, uint8_t port,
                                     const char *device_name, TraceClock *clock);

}  // namespace trace
}  // namespace pdvkit

#endif  // PDVKIT_TRACE_TRACED_DEVICE_H_
