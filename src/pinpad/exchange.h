// One exchange with a pad: the command, its answer when one is asked for, and the end of the
// exchange in the line trace. The flat functions and the pad handles both run it, each after its
// own checks of the caller's arguments.
#ifndef PDVKIT_PINPAD_EXCHANGE_H_
#define PDVKIT_PINPAD_EXCHANGE_H_

#include <stdint.h>

#include "pdvkit/pinpad_protocol.hpp"
#include "pinpad/pad_cancel.h"
#include "pinpad/pad_reopen.h"

// A friend of VERProtPinPad, for its port, ring buffer and framing.
struct PdvkitExchange {
  // Sends `command` on `pad` and, when it was acknowledged and `timeout_ms` is not 0, receives
  // the answer into `answer` and `answer_length` (as VERProtPinPad::Receive does, null `answer`
  // included). Returns the first status that is not ppOk, else ppOk. `cancel` is the pad's
  // cancel, which the exchange marks as running from start to end. With `reopen` (null: never),
  // a pad whose device went away or never opened first tries once to open it again.
  static uint16_t run(VERProtPinPad &pad, const char *command, char *answer, uint32_t timeout_ms,
                      uint8_t &answer_length, pdvkit::pinpad::PadCancel &cancel,
                      pdvkit::pinpad::PadReopen *reopen);

  // When the device of `pad` has gone, or its port never opened, and `reopen` is on: closes the
  // port and opens it again by the pad's name, once, with the trace's lines (a close and an open
  // line; a failed-open line only when its reason changed). pdvkit_open_error on this thread
  // says why it failed. Waits first for any cancel that uses the old device; a cancel of the
  // command that comes during the open ends its waits for the network (a pad behind a device
  // server), and the command then ends as ppCancelled.
  static void reopen_if_lost(VERProtPinPad &pad, pdvkit::pinpad::PadReopen &reopen,
                             pdvkit::pinpad::PadCancel &cancel);

  // VERProtPinPad::Send and Receive, which a cancel reaches when `cancel` is not null.
  static uint16_t send(VERProtPinPad &pad, const char *command, pdvkit::pinpad::PadCancel *cancel);
  static uint16_t receive(VERProtPinPad &pad, uint8_t &answer_length, char *answer,
                          uint32_t timeout_ms, pdvkit::pinpad::PadCancel *cancel);

  // Opens the port of `pad` on COM port `number` (0: the named device of this thread's
  // NamedDeviceScope) at the pad's line settings, with the pad's ring buffer; 1 when it opened.
  static int open_port(VERProtPinPad &pad, uint8_t number);

  // When `reopen` is on, the device of `pad` is let go as soon as it goes away, so that a
  // returning adapter may get its old name back for the reopen.
  static void follow_departures(VERProtPinPad &pad, const pdvkit::pinpad::PadReopen &reopen);

  // Asks the command in progress on `pad` to stop, and wakes its wait. Any thread while the pad
  // exists; async-signal-safe on POSIX. A cancel when no command runs does nothing.
  static void cancel(VERProtPinPad &pad, pdvkit::pinpad::PadCancel &cancel);
};

#endif  // PDVKIT_PINPAD_EXCHANGE_H_
