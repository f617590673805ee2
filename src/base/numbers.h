// Whole numbers read from text, bounded: every layer reads its numbers through these, so that
// each has one overflow rule, the caller's limit, instead of a loop of its own.
#ifndef PDVKIT_BASE_NUMBERS_H_
#define PDVKIT_BASE_NUMBERS_H_

#include <stddef.h>
#include <stdint.h>

namespace pdvkit {

// Reads the `length` characters at `text` as a whole number in decimal digits ("0" to "9") only:
// no sign, blank, prefix, point or exponent, and leading zeros are read ("007" is 7). True, with
// the number in *value, when it is at most `limit`. False, with *value unchanged, for no
// characters, any character that is not a digit (a NUL among them) and a number past `limit`;
// the reading stops at the first digit that would take it past, so it never overflows, however
// many digits follow. `text` may be null when `length` is 0.
bool read_decimal(const char *text, size_t length, uint64_t limit, uint64_t *value);

// The same in hex digits ("0" to "9", "a" to "f", "A" to "F"): "1F" and "0a" are read, "0x1F"
// and "1Fh" are refused.
bool read_hex(const char *text, size_t length, uint64_t limit, uint64_t *value);

}  // namespace pdvkit

#endif  // PDVKIT_BASE_NUMBERS_H_
