// The pad's plain functions: the check character, and one current pad for the whole process.
#include "pdvkit/pinpad.h"

#include <new>

#include "pdvkit/pinpad_protocol.hpp"
#include "trace/line_hooks.h"

namespace {

// Unguarded: hosts use the three functions from one thread at a time.
VERProtPinPad *current_pad = nullptr;

}  // namespace

char PDVKIT_CALL LRC(uint32_t length, char *data) {
  uint8_t check = 0;
  if (data == nullptr) return 0;
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(data);
  for (uint32_t i = 0; i < length; ++i) check ^= bytes[i];
  return static_cast<char>(check);
}

VERProtPinPad *PDVKIT_CALL VerifoneOpen(int32_t port_number) {
  // An earlier pad is left as it is (open, holding its port): hosts close it first.
  current_pad = nullptr;
  try {
    current_pad = new (std::nothrow) VERProtPinPad(static_cast<uint8_t>(port_number & 0xFF));
  } catch (...) {
    current_pad = nullptr;  // nothing is thrown to the host
  }
  return current_pad;
}

uint16_t PDVKIT_CALL VerifoneComando(const char *command, char *answer, uint32_t timeout_ms,
                                     uint8_t *answer_length) {
  if (answer_length == nullptr) return ppWriteFailed;
  *answer_length = 0;
  // With no current pad nothing can be sent.
  if (current_pad == nullptr) return ppWriteFailed;
  const uint64_t started = pdvkit::trace::exchange_started();
  uint16_t status = current_pad->Send(const_cast<char *>(command));
  if (status == ppOk && timeout_ms != 0)
    status = current_pad->Receive(*answer_length, answer, timeout_ms);
  pdvkit::trace::exchange_ended(PdvkitPadLine::of(*current_pad), status, started);
  return status;
}

void PDVKIT_CALL VerifoneClose(void) {
  delete current_pad;
  current_pad = nullptr;
}
