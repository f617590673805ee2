// One exchange with a pad: the command, its answer when one is asked for, and the end of the
// exchange in the line trace. The flat functions and the pad handles both run it, each after its
// own checks of the caller's arguments.
#ifndef PDVKIT_PINPAD_EXCHANGE_H_
#define PDVKIT_PINPAD_EXCHANGE_H_

#include <stdint.h>

#include "pdvkit/pinpad_protocol.hpp"

// A friend of VERProtPinPad, for the device of its port.
struct PdvkitExchange {
  // Sends `command` on `pad` and, when it was acknowledged and `timeout_ms` is not 0, receives
  // the answer into `answer` and `answer_length` (as VERProtPinPad::Receive does, null `answer`
  // included). Returns the first status that is not ppOk, else ppOk.
  static uint16_t run(VERProtPinPad &pad, const char *command, char *answer, uint32_t timeout_ms,
                      uint8_t &answer_length);
};

#endif  // PDVKIT_PINPAD_EXCHANGE_H_
