// What only the pad layer knows and the trace writes: a pad's open and close, and the end of an
// exchange. The pad layer calls these with the device of the pad's port; for a device that is not
// traced they do nothing, but for a failed open.
#ifndef PDVKIT_TRACE_PAD_EVENTS_H_
#define PDVKIT_TRACE_PAD_EVENTS_H_

#include <stdint.h>

#include "platform/platform.h"

namespace pdvkit {
namespace trace {

// An exchange (a command and, when asked for, its answer) on the port whose device is `device`
// (null for a port that did not open) ended with `status` after `duration_us` microseconds.
void exchange_ended(platform::SerialDevice *device, uint16_t status, uint64_t duration_us);

// A pad opened its port, whose device is `device`: "open  ok  pdvkit VERSION  program NAME  utc
// -0300", with the library's `version`.
void pad_opened(platform::SerialDevice *device, const char *version);

// A pad's port did not open, for the reason the calling thread's last open outcome gives:
// "open  BUSY  MESSAGE". It goes into the session of `device` when the port opened a traced
// device before it failed; else, while tracing is on (the trace file set from inside the program,
// or PDVKIT_TRACE), into a session of its own that ends with the line.
void pad_open_failed(platform::SerialDevice *device);

// A pad that opened is about to close its port: "close".
void pad_closing(platform::SerialDevice *device);

}  // namespace trace
}  // namespace pdvkit

#endif  // PDVKIT_TRACE_PAD_EVENTS_H_
