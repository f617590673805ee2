// Card data out of a line trace.
#include "trace/card_mask.h"

#include "link/frame.h"

namespace pdvkit {
namespace trace {
namespace {

constexpr uint8_t kFieldSeparator = 0x1C;
// A card number has 13 to 19 digits; a longer run may hold one inside it, so it is masked too.
constexpr size_t kShortestCardNumber = 13;
constexpr size_t kKeptFirst = 6;
constexpr size_t kKeptLast = 4;

bool is_digit(uint8_t byte) {
  return byte >= '0' && byte <= '9';
}

// Masks the text between `begin` and `end`; returns the XOR of what changed and sets *any when
// a byte changed.
uint8_t mask_text(uint8_t *bytes, size_t begin, size_t end, bool *any) {
  uint8_t changed = 0;
  auto mask = [&](size_t i) {
    if (bytes[i] == kMaskedByte) return;
    changed ^= static_cast<uint8_t>(bytes[i] ^ kMaskedByte);
    bytes[i] = kMaskedByte;
    *any = true;
  };
  for (size_t i = begin; i < end;) {
    size_t run = 0;
    while (i + run < end && is_digit(bytes[i + run])) ++run;
    if (run >= kShortestCardNumber) {
      for (size_t j = kKeptFirst; j < run - kKeptLast; ++j) mask(i + j);
    }
    i += run == 0 ? 1 : run;
  }
  bool after_separator = false;
  for (size_t i = begin; i < end; ++i) {
    if (bytes[i] == kFieldSeparator) {
      after_separator = false;
    } else if (after_separator) {
      mask(i);
    } else if (bytes[i] == '=' || bytes[i] == '^') {
      after_separator = true;
    }
  }
  return changed;
}

}  // namespace

bool mask_card_data(uint8_t *bytes, size_t length) {
  if (bytes == nullptr || length == 0) return false;
  bool any = false;
  if (link::is_whole_frame(bytes, length)) {
    // The text runs from after the start character to the end character, the last byte but one.
    bytes[length - 1] ^= mask_text(bytes, 1, length - 2, &any);
    return any;
  }
  // Anything else is text between its control characters, which stay as they are.
  size_t from = 0;
  for (size_t i = 0; i <= length; ++i) {
    if (i == length || bytes[i] < 0x20) {
      if (i > from) mask_text(bytes, from, i, &any);
      from = i + 1;
    }
  }
  return any;
}

}  // namespace trace
}  // namespace pdvkit
