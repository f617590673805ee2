// The host routines: keys typed into the focused window, the two-text sum and the platform-family
// test.
#include <stddef.h>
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

namespace {

// Each text counts up to 255 characters; a longer text is summed over its first 255 only.
constexpr size_t kMaxSummed = 255;

uint16_t add_text(uint16_t half, const char *text) {
  for (size_t i = 0; i < kMaxSummed && text[i] != '\0'; ++i) {
    half = static_cast<uint16_t>(half + static_cast<signed char>(text[i]));
  }
  return half;
}

}  // namespace

extern "C" PDVKIT_API void PDVKIT_CALL Scramble(const char *first, const char *second,
                                                uint32_t *value) {
  uint16_t low = add_text(static_cast<uint16_t>(*value & 0xFFFFu), first);
  uint16_t high = add_text(static_cast<uint16_t>(*value >> 16), second);
  *value = (static_cast<uint32_t>(high) << 16) | low;
}

// The serial port's reader thread chooses its loop by it.
extern "C" PDVKIT_API int PDVKIT_CALL IsNT(void) {
  return (pdvkit::platform::version_word() & 0x80000000u) == 0 ? 1 : 0;
}
