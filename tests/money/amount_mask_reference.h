// Format and FormatValor as the library wrote them before their direct writers, kept unchanged but
// for their names and buffers as the reference that the difference tests compare the library
// with, byte for byte.
#ifndef PDVKIT_TESTS_MONEY_AMOUNT_MASK_REFERENCE_H_
#define PDVKIT_TESTS_MONEY_AMOUNT_MASK_REFERENCE_H_

#include <cstddef>
#include <cstring>

#include "pdvkit/text.h"

namespace reference {

// Two independent formatters of amount text with a decimal comma. One lays the text's characters
// over a fixed zero-filled layout; the other strips leading zeros and inserts thousands dots. Each
// writes to its own thread-local buffer, which its next call on the same thread overwrites, and
// gives an empty string when the amount is too long.
inline constexpr char kEmptyLayout[] = "000.000.000.000.000,00";
inline constexpr std::size_t kLayoutIntegerDigits = 15;
// Indexed from the units digit leftwards, skipping the dots.
inline constexpr std::size_t kIntegerPositions[kLayoutIntegerDigits] = {
    18, 17, 16, 14, 13, 12, 10, 9, 8, 6, 5, 4, 2, 1, 0};
inline constexpr std::size_t kCentavosPosition = 20;

inline constexpr char kMask[] = "###.###.###,##";
inline constexpr std::size_t kFormatLimit = 19;

inline thread_local char layout_result[24];
inline thread_local char format_result[kFormatLimit + 1];

inline const char *reference_format_valor(const char *text) {
  char *result = layout_result;
  const char *comma = std::strchr(text, ',');
  std::size_t integer_length =
      comma != nullptr ? static_cast<std::size_t>(comma - text) : std::strlen(text);
  if (integer_length > kLayoutIntegerDigits) {
    result[0] = '\0';
    return result;
  }
  char integer_part[kLayoutIntegerDigits + 1];
  std::memcpy(integer_part, text, integer_length);
  integer_part[integer_length] = '\0';
  char centavos[2];
  std::size_t centavos_length = 0;
  if (comma != nullptr) {
    while (centavos_length < 2 && comma[1 + centavos_length] != '\0') {
      centavos[centavos_length] = comma[1 + centavos_length];
      ++centavos_length;
    }
  }
  // Zeros stay where the text has no digit: "1234,5" becomes "000.000.000.001.234,50".
  std::memcpy(result, kEmptyLayout, sizeof kEmptyLayout);
  std::memcpy(result + kCentavosPosition, centavos, centavos_length);
  for (std::size_t i = 0; i < integer_length; ++i) {
    result[kIntegerPositions[i]] = integer_part[integer_length - 1 - i];
  }
  return result;
}

inline const char *reference_format(const char *text) {
  const char *comma = std::strchr(text, ',');
  if (comma == nullptr) return kMask;

  char *result = format_result;
  std::size_t length = 0;
  while (length <= kFormatLimit && text[length] != '\0') ++length;
  if (length > kFormatLimit) {
    result[0] = '\0';
    return result;
  }

  char work[kFormatLimit + 1 + 8];
  std::memcpy(work, text, length + 1);
  int before_comma = static_cast<int>(comma - text);
  // Keeps a zero just before the comma, so "000,50" becomes "0,50"; the count shrinks too because
  // the dots are placed from it.
  while (work[0] == '0' && work[1] != ',') {
    StrDel(work, 0, 1);
    --before_comma;
  }
  // Right to left, so a new dot does not shift the places still to come: "1234567,00" gets dots at
  // 4, then 1.
  for (int k = before_comma - 3; k > 0; k -= 3) {
    StrIns(work, static_cast<unsigned char>(k), ".");
  }
  std::size_t finished = std::strlen(work);
  // Dots can push an accepted text over the limit: 16 integer digits without leading zeros and two
  // centavos grow from 19 characters to 24.
  if (finished > kFormatLimit) {
    result[0] = '\0';
    return result;
  }
  std::memcpy(result, work, finished + 1);
  return result;
}

}  // namespace reference

#endif  // PDVKIT_TESTS_MONEY_AMOUNT_MASK_REFERENCE_H_
