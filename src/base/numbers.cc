// Bounded readers of whole numbers.
#include "base/numbers.h"

#include "base/char_class.h"

namespace pdvkit {
namespace {

// `digit_value` gives a character's digit in `base`, or -1. The running value stays at most
// `limit` at every step: v * base + digit <= limit exactly when v <= (limit - digit) / base.
bool read_digits(const char *text, size_t length, uint64_t base, int (*digit_value)(char),
                 uint64_t limit, uint64_t *value) {
  if (length == 0) return false;
  uint64_t v = 0;
  for (size_t i = 0; i < length; ++i) {
    const int d = digit_value(text[i]);
    if (d < 0) return false;
    const uint64_t digit = static_cast<uint64_t>(d);
    if (digit > limit || v > (limit - digit) / base) return false;
    v = v * base + digit;
  }
  *value = v;
  return true;
}

int decimal_digit_value(char c) {
  return is_digit(c) ? c - '0' : -1;
}

}  // namespace

bool read_decimal(const char *text, size_t length, uint64_t limit, uint64_t *value) {
  return read_digits(text, length, 10, decimal_digit_value, limit, value);
}

bool read_hex(const char *text, size_t length, uint64_t limit, uint64_t *value) {
  return read_digits(text, length, 16, hex_digit_value, limit, value);
}

}  // namespace pdvkit
