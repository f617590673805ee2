// Card data out of a line trace.
#include "trace/card_mask.h"

#include "base/char_class.h"
#include "link/frame.h"

namespace pdvkit {
namespace trace {
namespace {

constexpr uint8_t kFieldSeparator = 0x1C;
// A card number has 13 to 19 digits; a longer run may hold one inside it, so it is masked too.
constexpr size_t kShortestCardNumber = 13;
constexpr size_t kLongestCardNumber = 19;
constexpr size_t kKeptFirst = 6;
constexpr size_t kKeptLast = 4;
// The rule that masks every digit of a frame that does not complete, but shows runs of other bytes.
constexpr unsigned kSecondRule = 2;

// What people write between the digit groups of a card number: "4111 1111 1111 1111".
bool is_group_joiner(uint8_t byte) {
  return byte == ' ' || byte == '-' || byte == '.';
}

// Masks bytes of one unit in place and keeps the XOR of what changed, for the check character.
class Masker {
 public:
  explicit Masker(uint8_t *bytes) : bytes_(bytes) {}
  void mask(size_t i) {
    if (bytes_[i] == kMaskedByte) return;
    changed_ ^= static_cast<uint8_t>(bytes_[i] ^ kMaskedByte);
    bytes_[i] = kMaskedByte;
    any_ = true;
  }
  uint8_t operator[](size_t i) const { return bytes_[i]; }
  uint8_t changed() const { return changed_; }
  bool any() const { return any_; }

 private:
  uint8_t *bytes_;
  uint8_t changed_ = 0;
  bool any_ = false;
};

// The text between `begin` and `end` under the first rule.
void mask_text_first_rule(Masker &m, size_t begin, size_t end) {
  for (size_t i = begin; i < end;) {
    size_t run = 0;
    while (i + run < end && is_digit(m[i + run])) ++run;
    if (run >= kShortestCardNumber) {
      for (size_t j = kKeptFirst; j < run - kKeptLast; ++j) m.mask(i + j);
    }
    i += run == 0 ? 1 : run;
  }
  bool after_separator = false;
  for (size_t i = begin; i < end; ++i) {
    if (m[i] == kFieldSeparator) {
      after_separator = false;
    } else if (after_separator) {
      m.mask(i);
    } else if (m[i] == '=' || m[i] == '^') {
      after_separator = true;
    }
  }
}

// The text between `begin` and `end` under the current rule; `every_digit` for the text of a
// frame that did not complete.
void mask_text(Masker &m, size_t begin, size_t end, bool every_digit) {
  bool after_separator = false;
  for (size_t i = begin; i < end;) {
    const uint8_t byte = m[i];
    if (byte == kFieldSeparator) {
      after_separator = false;
    } else if (after_separator) {
      m.mask(i);
    } else if (byte == '=' || byte == '^') {
      after_separator = true;
    }
    if (after_separator || !is_digit(byte)) {
      ++i;
      continue;
    }
    // A run from its first digit: digits, and single joiners between two of them.
    size_t digits = 0;
    size_t after = i;
    while (after < end) {
      if (is_digit(m[after])) {
        ++digits;
        ++after;
      } else if (is_group_joiner(m[after]) && after + 1 < end && is_digit(m[after + 1])) {
        ++after;
      } else {
        break;
      }
    }
    const bool card_number = digits >= kShortestCardNumber;
    size_t digit = 0;
    for (size_t j = i; j < after; ++j) {
      if (!is_digit(m[j])) continue;
      if (every_digit || (card_number && digit >= kKeptFirst && digit < digits - kKeptLast)) {
        m.mask(j);
      }
      ++digit;
    }
    // Track 2 equivalent data separates the card number from the rest with a 'D'.
    if (card_number && digits <= kLongestCardNumber && after < end &&
        (m[after] == 'D' || m[after] == 'd')) {
      after_separator = true;
      ++after;
    }
    i = after;
  }
}

// Masks the text between the control characters of the unit.
void mask_between_controls(Masker &m, size_t length, unsigned rule, bool every_digit) {
  size_t from = 0;
  for (size_t i = 0; i <= length; ++i) {
    if (i == length || m[i] < 0x20) {
      if (i > from) {
        if (rule == kFirstMaskRule) {
          mask_text_first_rule(m, from, i);
        } else {
          mask_text(m, from, i, every_digit);
        }
      }
      from = i + 1;
    }
  }
}

}  // namespace

bool mask_card_data(uint8_t *bytes, size_t length, unsigned rule) {
  if (bytes == nullptr || length == 0) return false;
  Masker m(bytes);
  if (link::is_whole_frame(bytes, length)) {
    // The text runs from after the start character to the end character, the last byte but one.
    if (rule == kFirstMaskRule) {
      mask_text_first_rule(m, 1, length - 2);
    } else {
      mask_text(m, 1, length - 2, false);
    }
    bytes[length - 1] ^= m.changed();
    return m.any();
  }
  // Anything else is text between its control characters, which stay as they are. Under rule 2 a
  // frame that did not complete may have been cut anywhere, so none of its digits shows; under
  // rule 3 no digit outside a whole frame does.
  const bool every_digit = rule == kSecondRule ? link::is_start(bytes[0]) : rule != kFirstMaskRule;
  mask_between_controls(m, length, rule, every_digit);
  return m.any();
}

}  // namespace trace
}  // namespace pdvkit
