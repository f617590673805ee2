// The flat pad functions: one current pad for the whole process.
#include <new>

#include "pdvkit/pinpad.h"
#include "pdvkit/pinpad_protocol.hpp"

namespace {

// Unguarded: hosts use the three functions from one thread at a time.
VERProtPinPad *g_current_pad = nullptr;

}  // namespace

VERProtPinPad *PDVKIT_CALL VerifoneOpen(int32_t port_number) {
  // An earlier pad is left as it is (open, holding its port): hosts close it first.
  g_current_pad = nullptr;
  try {
    g_current_pad = new (std::nothrow) VERProtPinPad(static_cast<uint8_t>(port_number & 0xFF));
  } catch (...) {
    g_current_pad = nullptr;  // nothing is thrown to the host
  }
  return g_current_pad;
}

uint16_t PDVKIT_CALL VerifoneComando(const char *command, char *answer, uint32_t timeout_ms,
                                     uint8_t *answer_length) {
  if (answer_length == nullptr) return ppWriteFailed;
  *answer_length = 0;
  // With no current pad nothing can be sent.
  if (g_current_pad == nullptr) return ppWriteFailed;
  const uint16_t status = g_current_pad->Send(const_cast<char *>(command));
  if (status != ppOk || timeout_ms == 0) return status;
  return g_current_pad->Receive(*answer_length, answer, timeout_ms);
}

void PDVKIT_CALL VerifoneClose(void) {
  delete g_current_pad;
  g_current_pad = nullptr;
}
