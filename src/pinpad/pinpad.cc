// The pad's plain functions: one current pad for the whole process.
#include "pdvkit/pinpad.h"

#include "pdvkit/pinpad_protocol.hpp"
#include "pinpad/exchange.h"
#include "pinpad/new_pad.h"
#include "platform/device_open.h"

namespace {

// Unguarded: hosts use the three functions from one thread at a time.
VERProtPinPad *current_pad = nullptr;

}  // namespace

VERProtPinPad *PDVKIT_CALL VerifoneOpen(int32_t port_number) {
  // An earlier pad is left as it is (open, holding its port): hosts close it first.
  const uint8_t port = static_cast<uint8_t>(port_number & 0xFF);
  pdvkit::platform::set_opening_port(port);
  current_pad = pdvkit::pinpad::new_pad<VERProtPinPad>(port);
  return current_pad;
}

uint16_t PDVKIT_CALL VerifoneComando(const char *command, char *answer, uint32_t timeout_ms,
                                     uint8_t *answer_length) {
  if (answer_length == nullptr) return ppWriteFailed;
  *answer_length = 0;
  // With no current pad nothing can be sent.
  if (current_pad == nullptr) return ppWriteFailed;
  // A null answer is refused by Receive, after the command went out.
  return PdvkitExchange::run(*current_pad, command, answer, timeout_ms, *answer_length);
}

void PDVKIT_CALL VerifoneClose(void) {
  delete current_pad;
  current_pad = nullptr;
}
