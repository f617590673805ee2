// Where the pad link tells the line trace what happens: a port opens or closes, bytes go out or
// come in, an exchange ends. Each hook costs one atomic load while no port is traced, and the
// trace never changes what the link does: a file that fails only ends the tracing.
//
// A port is traced when PDVKIT_TRACE names a file at the moment it opens. The port is known by
// its address, from open to close. The caller's thread and the port's reader may call the hooks
// of one port at the same time; each port has its own lock, and no hook runs inside the ring
// buffer's lock.
#ifndef PDVKIT_TRACE_LINE_HOOKS_H_
#define PDVKIT_TRACE_LINE_HOOKS_H_

#include <stdint.h>

class VERProtPinPad;
class SerialPort;

namespace pdvkit {
namespace trace {

// Reads PDVKIT_TRACE (and PDVKIT_TRACE_MAX, PDVKIT_TRACE_CLEAR) and starts tracing COM port
// `number` as `port` when a file is named and opens. Call once the device has opened.
void port_opened(const void *port, uint8_t number);
// Writes what is left of the port's traffic and stops tracing it. Call once the reader has ended.
void port_closed(const void *port);
// What the host is about to write, and what the reader took from the device.
void bytes_sent(const void *port, const uint8_t *bytes, uint32_t length);
void bytes_received(const void *port, const uint8_t *bytes, uint32_t length);

// The time an exchange starts (0 when nothing is traced), and its end with its status.
uint64_t exchange_started();
void exchange_ended(const void *port, uint16_t status, uint64_t started);

}  // namespace trace
}  // namespace pdvkit

// The port of a pad object, for the exchange hooks of the flat functions and the pad handles.
struct PdvkitPadLine {
  static const void *of(const VERProtPinPad &pad);
};

#endif  // PDVKIT_TRACE_LINE_HOOKS_H_
