// EditValor and TstValor as the library wrote them before EditValor read its amount in one parse,
// kept unchanged but for their names as the reference that the difference tests compare the
// library with, byte for byte.
#ifndef PDVKIT_TESTS_MONEY_AMOUNT_EDIT_REFERENCE_H_
#define PDVKIT_TESTS_MONEY_AMOUNT_EDIT_REFERENCE_H_

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

#include "base/char_class.h"
#include "pdvkit/money.h"
#include "pdvkit/text.h"

namespace reference {

using pdvkit::is_digit;

inline constexpr int kMaxEditedWidth = 15;

// `word` is in lower case.
inline bool starts_with_no_case(const char *text, const char *word) {
  for (; *word != '\0'; ++text, ++word) {
    if (pdvkit::to_lower(*text) != *word) return false;
  }
  return true;
}

// Decimal text to double with the "C" locale's rules whatever the process locale is: leading white
// space, an optional sign, digits with an optional "." and fraction, an optional exponent; the
// number ends at the first character that cannot continue it, and text without digits is 0.
// "inf", "infinity" and "nan" give the non-finite values. A value too large for a double is
// infinity, one too small is zero. Hexadecimal forms are not decimal text: "0x1A" reads as 0.
inline double decimal_value(const char *text) {
  bool negative = false;
  const char *p = pdvkit::skip_space_and_sign(text, &negative);
  if (starts_with_no_case(p, "inf")) {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  if (starts_with_no_case(p, "nan")) return std::numeric_limits<double>::quiet_NaN();

  const char *start = p;
  // Decade of the first significant digit, to tell overflow from underflow below.
  long decade = 0;
  bool significant = false;
  std::size_t digits = 0;
  for (; is_digit(*p); ++p, ++digits) {
    if (*p != '0') significant = true;
    if (significant) ++decade;
  }
  if (*p == '.') {
    ++p;
    for (; is_digit(*p); ++p, ++digits) {
      if (*p != '0') significant = true;
      if (!significant) --decade;
    }
  }
  if (digits == 0) return 0.0;
  if (*p == 'e' || *p == 'E') {
    const char *q = p + 1;
    bool exponent_negative = false;
    if (*q == '+' || *q == '-') {
      exponent_negative = *q == '-';
      ++q;
    }
    if (is_digit(*q)) {
      long exponent = 0;
      for (; is_digit(*q); ++q) {
        if (exponent < 100000) exponent = exponent * 10 + (*q - '0');
      }
      decade += exponent_negative ? -exponent : exponent;
      p = q;
    }
  }

  double value = 0.0;
  std::from_chars_result parsed = std::from_chars(start, p, value, std::chars_format::general);
  if (parsed.ec == std::errc::result_out_of_range) {
    value = decade > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (parsed.ec != std::errc()) {
    value = 0.0;
  }
  return negative ? -value : value;
}

inline int reference_edit_valor(char *output, const char *text, unsigned char integer_width,
                                unsigned char decimal_width) {
  const int width = integer_width;
  const int decimals = decimal_width;
  if (width + decimals > kMaxEditedWidth) return 0;

  // A "." anywhere wins over a ",".
  int separator = StrPos(text, '.');
  if (separator < 0) separator = StrPos(text, ',');
  const std::size_t text_length = std::strlen(text);
  const std::size_t integer_length =
      separator < 0 ? text_length : static_cast<std::size_t>(separator);
  const char *decimal_part = separator < 0 ? text + text_length : text + separator + 1;
  const std::size_t decimal_length = text_length - static_cast<std::size_t>(decimal_part - text);
  if (integer_length > static_cast<std::size_t>(width)) return 0;
  if (decimal_length > static_cast<std::size_t>(decimals)) return 0;

  // Both parts are copied before anything is written: `output` may be the text's own buffer.
  char integer_part[kMaxEditedWidth + 1];
  std::memcpy(integer_part, text, integer_length);
  integer_part[integer_length] = '\0';
  char decimal_copy[kMaxEditedWidth];
  std::memcpy(decimal_copy, decimal_part, decimal_length);

  // The integer value printed with no decimals, rounded to nearest as printing does. Text such as
  // "1e300", "inf" or "nan" converts to something that cannot be printed in the width; it is
  // refused before anything is written.
  double value = decimal_value(integer_part);
  if (!std::isfinite(value)) return 0;
  double rounded = std::nearbyint(value);
  if (std::fabs(rounded) >= 1e15) return 0;
  const bool negative = std::signbit(rounded);
  std::uint64_t magnitude = static_cast<std::uint64_t>(std::fabs(rounded));

  char digits[16];
  int digit_count = 0;
  do {
    digits[digit_count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  const int printed = digit_count + (negative ? 1 : 0);
  const int field = printed > width ? printed : width;
  if (field > (width > 0 ? width : 1)) return 0;

  // A minus sign stands before the zeros: "-00000000000500".
  char *out = output;
  if (negative) *out++ = '-';
  for (int i = printed; i < field; ++i) *out++ = '0';
  while (digit_count > 0) *out++ = digits[--digit_count];
  std::memcpy(out, decimal_copy, decimal_length);
  out += decimal_length;
  for (std::size_t i = decimal_length; i < static_cast<std::size_t>(decimals); ++i) *out++ = '0';
  *out = '\0';
  return 1;
}

inline int reference_tst_valor(const char *text, unsigned char decimal_width, double low,
                               double high) {
  // The integer width is 15 - D in 8 bits, so any D above 15 is refused by the width sum. D = 15
  // edits to "0" and fifteen decimals, 16 characters; the buffer holds that too, and the value is
  // then the amount scaled by 10 to the 15th like any other D.
  char edited[kMaxEditedWidth + 2];
  unsigned char integer_width = static_cast<unsigned char>(kMaxEditedWidth - decimal_width);
  if (reference_edit_valor(edited, text, integer_width, decimal_width) == 0) return 0;
  double scaled = decimal_value(edited);
  return OutOfRange(scaled, low, high) ? 0 : 1;
}

}  // namespace reference

#endif  // PDVKIT_TESTS_MONEY_AMOUNT_EDIT_REFERENCE_H_
