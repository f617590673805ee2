// One exchange with a pad: the command, its answer when one is asked for, and the end of the
// exchange in the line trace. The flat functions and the pad handles both run it, each after its
// own checks of the caller's arguments.
#ifndef PDVKIT_PINPAD_EXCHANGE_H_
#define PDVKIT_PINPAD_EXCHANGE_H_

#include <stdint.h>

#include "pdvkit/pinpad_protocol.hpp"
#include "pinpad/pad_cancel.h"

// A friend of VERProtPinPad, for its port, ring buffer and framing.
struct PdvkitExchange {
  // Sends `command` on `pad` and, when it was acknowledged and `timeout_ms` is not 0, receives
  // the answer into `answer` and `answer_length` (as VERProtPinPad::Receive does, null `answer`
  // included). Returns the first status that is not ppOk, else ppOk. `cancel` is the pad's
  // cancel, which the exchange marks as running from start to end.
  static uint16_t run(VERProtPinPad &pad, const char *command, char *answer, uint32_t timeout_ms,
                      uint8_t &answer_length, pdvkit::pinpad::PadCancel &cancel);

  // VERProtPinPad::Send and Receive, which a cancel reaches when `cancel` is not null.
  static uint16_t send(VERProtPinPad &pad, const char *command, pdvkit::pinpad::PadCancel *cancel);
  static uint16_t receive(VERProtPinPad &pad, uint8_t &answer_length, char *answer,
                          uint32_t timeout_ms, pdvkit::pinpad::PadCancel *cancel);

  // Asks the command in progress on `pad` to stop, and wakes its wait. Any thread while the pad
  // exists; async-signal-safe on POSIX. A cancel when no command runs does nothing.
  static void cancel(VERProtPinPad &pad, pdvkit::pinpad::PadCancel &cancel);
};

#endif  // PDVKIT_PINPAD_EXCHANGE_H_
