// The two-text sum: the first text folded into the low half of a value, the second into the high.
#include <cstddef>
#include <cstdint>

#include "pdvkit/host.h"

namespace {

// Each text counts up to 255 characters; a longer text is summed over its first 255 only.
constexpr size_t kMaxCharacters = 255;

uint16_t add_text(uint16_t half, const char *text) {
  for (size_t i = 0; i < kMaxCharacters && text[i] != '\0'; ++i) {
    half = static_cast<uint16_t>(half + static_cast<signed char>(text[i]));
  }
  return half;
}

}  // namespace

extern "C" {

void Scramble(const char *first, const char *second, uint32_t *value) {
  uint32_t v = *value;
  uint16_t low = add_text(static_cast<uint16_t>(v & 0xFFFFu), first);
  uint16_t high = add_text(static_cast<uint16_t>(v >> 16), second);
  *value = (static_cast<uint32_t>(high) << 16) | low;
}

}  // extern "C"
