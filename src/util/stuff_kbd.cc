// StuffKbd: types a text into the focused window, one key press per character.
#include <stdint.h>

#include "pdvkit/host.h"
#include "platform/platform.h"

extern "C" PDVKIT_API void PDVKIT_CALL StuffKbd(const char *text) {
  if (text == nullptr) return;
  // The pointer walks to the terminator and no further; no character counter, so a text of any
  // length is typed whole (a signed 8-bit counter would wrap after 127 characters).
  for (const char *p = text; *p != '\0'; ++p) {
    const uint8_t code = static_cast<uint8_t>(*p);
    pdvkit::platform::inject_key(code, false);
    pdvkit::platform::inject_key(code, true);
  }
  pdvkit::platform::keys_done();
}
