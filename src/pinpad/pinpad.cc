// The pad's plain functions: one current pad for the whole process.
#include "pdvkit/pinpad.h"

#include <new>

#include "pdvkit/pinpad_protocol.hpp"
#include "pinpad/exchange.h"
#include "platform/device_open.h"
#include "trace/pad_events.h"

namespace {

// Unguarded: hosts use the three functions from one thread at a time.
VERProtPinPad *current_pad = nullptr;

}  // namespace

VERProtPinPad *PDVKIT_CALL VerifoneOpen(int32_t port_number) {
  // An earlier pad is left as it is (open, holding its port): hosts close it first.
  current_pad = nullptr;
  try {
    current_pad = new (std::nothrow) VERProtPinPad(static_cast<uint8_t>(port_number & 0xFF));
  } catch (...) {
    current_pad = nullptr;  // nothing is thrown to the host
  }
  if (current_pad == nullptr) {
    pdvkit::platform::set_opening_port(static_cast<uint32_t>(port_number & 0xFF));
    pdvkit::platform::record_open_failure(pdvkit::platform::OpenReason::kNoResources, 0,
                                          "no memory for the pad");
    pdvkit::trace::pad_open_failed(nullptr);
  }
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
