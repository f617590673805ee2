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
#include "trace/trace_session.h"

namespace pdvkit {
namespace trace {

// The device decorator of the trace. Looks for the trace file each time a port opens (the one
// set from inside the program, else PDVKIT_TRACE; PDVKIT_TRACE_MAX and PDVKIT_TRACE_CLEAR from
// the environment): when there is one and it opens, returns a traced device that owns `device`
// and labels its lines with `label` ("COM1 = /dev/ttyUSB0", cut to kMaxPortLabel - 1
// characters); otherwise returns `device` itself. Never returns null.
platform::SerialDevice *trace_device(platform::SerialDevice *device, const char *label);

// As above, with `clock` in place of the platform's clocks (for tests, which play pauses without
// waiting for them); `clock` must outlive the traced device.
platform::SerialDevice *trace_device(platform::SerialDevice *device, const char *label,
                                     TraceClock *clock);

}  // namespace trace
}  // namespace pdvkit

#endif  // PDVKIT_TRACE_TRACED_DEVICE_H_
