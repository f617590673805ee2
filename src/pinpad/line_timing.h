// The pad link's timing rules, as pure functions of the line settings and of times on the
// platform's monotonic clock (microseconds), so that they can be checked without a line.
#ifndef PDVKIT_PINPAD_LINE_TIMING_H_
#define PDVKIT_PINPAD_LINE_TIMING_H_

#include <stdint.h>

#include "platform/platform.h"

namespace pdvkit {
namespace pinpad {

// Input reaches the ring buffer in bursts up to one reader period apart.
constexpr uint64_t kReaderPeriodUs = static_cast<uint64_t>(platform::kReaderPeriodMs) * 1000u;

// How long `characters` take on the line at `baud`: each character is a start bit, `data_bits`,
// a parity bit unless `parity` is 0 (none), and the stop bits (`stop_bits` 0: one, 1: one and a
// half, 2: two). Rounded up to the microsecond; 0 when `baud` is 0.
uint64_t line_time_us(uint32_t characters, uint32_t baud, uint8_t data_bits, uint8_t parity,
                      uint8_t stop_bits);

// A device write of `length` bytes gives up after 50 * length + 50 ms.
uint64_t write_limit_us(uint32_t length);

// When the wait for the acknowledgement of a packet ends: `wait_ms` after the packet has left the
// line. It has left when the device's output queue was found empty (`drained_us`), and not before
// its line time after the write began (`write_start_us` + `line_us`): adapters and UART FIFOs
// hold bytes that the queue does not count. A pad behind a device server has no output queue that
// can be asked (its device cannot tell, which counts as drained when the write returns), so there
// the wait starts when the packet's bytes are written and their line time has passed.
uint64_t ack_deadline_us(uint64_t write_start_us, uint64_t drained_us, uint64_t line_us,
                         uint32_t wait_ms);

// How long the line must carry nothing before the rest of a bad frame or a run of stray bytes
// counts as over: three character times, and at least two reader periods.
uint64_t quiet_window_us(uint64_t character_us);

// Milliseconds from `now_us` to `deadline_us`, rounded up; 0 once the deadline has passed.
uint32_t ms_until(uint64_t deadline_us, uint64_t now_us);

}  // namespace pinpad
}  // namespace pdvkit

#endif  // PDVKIT_PINPAD_LINE_TIMING_H_
