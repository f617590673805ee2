// What only the pad layer knows and the trace writes: the end of an exchange. The pad layer calls
// this with the device of the pad's port; for a device that is not traced it does nothing.
#ifndef PDVKIT_TRACE_PAD_EVENTS_H_
#define PDVKIT_TRACE_PAD_EVENTS_H_

#include <stdint.h>

#include "platform/platform.h"

namespace pdvkit {
namespace trace {

// An exchange (a command and, when asked for, its answer) on the port whose device is `device`
// (null for a port that did not open) ended with `status` after `duration_us` microseconds.
void exchange_ended(platform::SerialDevice *device, uint16_t status, uint64_t duration_us);

}  // namespace trace
}  // namespace pdvkit

#endif  // PDVKIT_TRACE_PAD_EVENTS_H_
