// The pad handles: one pad object for each handle, and the library's version.
#include "pdvkit/pad_handle.h"

#include <new>

#include "pdvkit/pinpad_protocol.hpp"
#include "pinpad/exchange.h"

// The version is the project version of the build, handed in as bare tokens.
#ifndef PDVKIT_VERSION_TOKENS
#error "the build defines PDVKIT_VERSION_TOKENS (the project version)"
#endif
#define PDVKIT_STRINGIFY_TOKENS(tokens) #tokens
#define PDVKIT_STRINGIFY(tokens) PDVKIT_STRINGIFY_TOKENS(tokens)

struct pdvkit_pad {
  explicit pdvkit_pad(uint8_t port) : pad(port) {}

  // The pad object does not report whether its port opened; its reader thread runs only when
  // the device opened and took the line settings.
  bool port_opened() const { return pad.port.hThread != nullptr; }

  VERProtPinPad pad;
};

pdvkit_pad *PDVKIT_CALL pdvkit_pad_open(int port) {
  if (port < 0 || port > 255) return nullptr;
  pdvkit_pad *handle = nullptr;
  try {
    handle = new (std::nothrow) pdvkit_pad(static_cast<uint8_t>(port));
  } catch (...) {
    handle = nullptr;  // nothing is thrown to the host
  }
  if (handle != nullptr && !handle->port_opened()) {
    delete handle;  // closes whatever the open set up
    handle = nullptr;
  }
  return handle;
}

uint16_t PDVKIT_CALL pdvkit_pad_command(pdvkit_pad *pad, const char *command, char *answer,
                                        uint32_t timeout_ms, uint8_t *length) {
  if (length == nullptr) return ppWriteFailed;
  *length = 0;
  // Refused before the line: a command that went out would leave its answer unread.
  if (pad == nullptr || (answer == nullptr && timeout_ms != 0)) return ppWriteFailed;
  return PdvkitExchange::run(pad->pad, command, answer, timeout_ms, *length);
}

void PDVKIT_CALL pdvkit_pad_close(pdvkit_pad *pad) {
  delete pad;
}

const char *PDVKIT_CALL pdvkit_version(void) {
  return PDVKIT_STRINGIFY(PDVKIT_VERSION_TOKENS);
}
