// Amounts as an operator types them: edited into fixed-width digits and tested against a range.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

#include "base/char_class.h"
#include "base/numbers.h"
#include "pdvkit/money.h"
#include "pdvkit/text.h"

namespace {

using pdvkit::is_digit;

constexpr int kMaxEditedWidth = 15;

constexpr std::uint64_t kPowersOfTen[kMaxEditedWidth + 1] = {1,
                                                             10,
                                                             100,
                                                             1000,
                                                             10000,
                                                             100000,
                                                             1000000,
                                                             10000000,
                                                             100000000,
                                                             1000000000,
                                                             10000000000,
                                                             100000000000,
                                                             1000000000000,
                                                             10000000000000,
                                                             100000000000000,
                                                             1000000000000000};

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes `count` zeros (at most 16) at `out` in at most two overlapping stores.
void fill_zeros(char *out, std::size_t count) {
  constexpr std::uint64_t kZeros = 0x3030303030303030u;  // eight "0", in either byte order
  if (count >= 8) {
    std::memcpy(out, &kZeros, 8);
    std::memcpy(out + count - 8, &kZeros, 8);
  } else if (count >= 4) {
    std::memcpy(out, &kZeros, 4);
    std::memcpy(out + count - 4, &kZeros, 4);
  } else {
    for (std::size_t i = 0; i < count; ++i) out[i] = '0';
  }
}

// Writes the digits of `magnitude` leftwards from `end`, two at a time, over zeros already there.
template <typename Magnitude>
void write_digits_before(char *end, Magnitude magnitude) {
  while (magnitude >= 100) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * (magnitude % 100), 2);
    magnitude /= 100;
  }
  if (magnitude >= 10) {
    std::memcpy(end - 2, kDigitPairs + 2 * magnitude, 2);
  } else {
    end[-1] = static_cast<char>('0' + magnitude);
  }
}

// `word` is in lower case.
bool starts_with_no_case(const char *text, const char *word) {
  for (; *word != '\0'; ++text, ++word) {
    if (pdvkit::to_lower(*text) != *word) return false;
  }
  return true;
}

// Whether a decimal number too far from zero for a double, which starts at `p` (after its sign),
// lies above the largest double rather than below the smallest: by the decade of its first
// significant digit, the digits before the point and the exponent.
bool beyond_the_largest(const char *p) {
  long decade = 0;
  bool significant = false;
  for (; is_digit(*p); ++p) {
    if (*p != '0') significant = true;
    if (significant) ++decade;
  }
  if (*p == '.') {
    for (++p; is_digit(*p); ++p) {
      if (*p != '0') significant = true;
      if (!significant) --decade;
    }
  }
  if (*p == 'e' || *p == 'E') {
    const char *q = p + 1;
    const bool exponent_negative = *q == '-';
    if (*q == '+' || *q == '-') ++q;
    // The exponent counts to its sixth significant digit (at least 100000) and no further: a long
    // one cannot overflow, and one that large only tells an overflow from an underflow.
    while (*q == '0') ++q;
    const char *significant_digits = q;
    while (is_digit(*q)) ++q;
    constexpr size_t kExponentDigits = 6;
    const size_t exponent_digits =
        std::min(static_cast<size_t>(q - significant_digits), kExponentDigits);
    uint64_t exponent = 0;  // all zeros: no digit to read, 0
    pdvkit::read_decimal(significant_digits, exponent_digits, UINT64_MAX, &exponent);
    const long value = static_cast<long>(exponent);
    decade += exponent_negative ? -value : value;
  }
  return decade > 0;
}

// Decimal text to double with the "C" locale's rules whatever the process locale is: leading white
// space, an optional sign, digits with an optional "." and fraction, an optional exponent; the
// number ends at the first character that cannot continue it, and text without digits is 0.
// "inf", "infinity" and "nan" give the non-finite values. A value too large for a double is
// infinity, one too small is zero. Hexadecimal forms are not decimal text: "0x1A" reads as 0.
// `end` is the text's terminator. The standard reading finds the number's end itself, so the text
// is read once; only a number beyond a double's range is looked at again, for its direction.
double decimal_value(const char *text, const char *end) {
  bool negative = false;
  const char *p = pdvkit::skip_space_and_sign(text, &negative);
  // Only a digit or a point can start the number here: the reading below would take a second
  // sign, and "inf" and "nan" are told apart first.
  if (!is_digit(*p) && *p != '.') {
    if (starts_with_no_case(p, "inf")) {
      return negative ? -std::numeric_limits<double>::infinity()
                      : std::numeric_limits<double>::infinity();
    }
    if (starts_with_no_case(p, "nan")) return std::numeric_limits<double>::quiet_NaN();
    if (*p != '.') return 0.0;
  }
  double value = 0.0;
  const std::from_chars_result parsed = std::from_chars(p, end, value, std::chars_format::general);
  // Text without digits is 0 whatever its sign; a number is negated, a zero into -0.
  if (parsed.ec == std::errc::invalid_argument) return 0.0;
  if (parsed.ec == std::errc::result_out_of_range) {
    value = beyond_the_largest(p) ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return negative ? -value : value;
}

constexpr std::uint64_t kEightZeros = 0x3030303030303030u;  // eight "0", in either byte order
// The bytes of a word below byte `count` (0 to 7), in the machine's order.
std::uint64_t below_byte(std::size_t count) {
  return (std::uint64_t{1} << (8 * count)) - 1;
}

// The integer field of an edited amount, over the zeros already laid down: the digits of the
// standard reading of the `digits` digits at `text`, written leftwards from `field_end`. Four
// digits or fewer, in a field of four or more, are the last four places of the field, written as
// two pairs that need not wait for each other.
void write_integer_field(char *field_end, std::size_t width, const char *text, std::size_t digits) {
  double value;
  std::from_chars(text, text + digits, value, std::chars_format::general);
  const auto magnitude = static_cast<std::uint32_t>(static_cast<std::int64_t>(value));
  if (digits <= 4 && width >= 4) {
    std::memcpy(field_end - 4, kDigitPairs + 2 * std::size_t{magnitude / 100}, 2);
    std::memcpy(field_end - 2, kDigitPairs + 2 * std::size_t{magnitude % 100}, 2);
  } else {
    write_digits_before(field_end, magnitude);
  }
}

int edit_any(char *output, const char *text, int width, int decimals);

// EditValor for the common shape: one to nine digits, then the terminator or a separator and at
// most D characters, the text with its terminator 4 bytes or more; in widths with D of 7 or less
// and an edited amount of 8 bytes or more. Any other text or widths go to edit_any before anything
// is written.
//
// The standard reading then reads digits only, and the edited amount is written in few stores:
// its last 8 bytes (the decimal part over zeros, and the terminator) from the text's own last
// bytes, then the integer field over what that laid down before it.
int edit_common(char *output, const char *text, std::size_t width, std::size_t decimals) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a word's first byte is its lowest");
  constexpr std::size_t kWord = 8;
  constexpr std::size_t kMostDigits = 9;  // a magnitude of 32 bits
  const auto any = [&] {
    return edit_any(output, text, static_cast<int>(width), static_cast<int>(decimals));
  };
  const std::size_t length = width + decimals + 1;
  if (decimals >= kWord || length < kWord) return any();
  // At most nine digits are read here: after a tenth digit, the character in the separator's
  // place is no separator. The walks have fixed bounds, so that they unroll.
  std::size_t digits = 0;
#pragma GCC unroll 9
  for (; digits < kMostDigits; ++digits) {
    if (!is_digit(text[digits])) break;
  }
  // The integer part holds at least these digits: too many of them can be told at once.
  if (digits > width) return 0;
  const char separator = text[digits];
  if (digits == 0) return any();
  // The terminator, within D characters after the separator. After a ",", a "." among them would
  // be the separator.
  std::size_t decimal_length = 0;
  if (separator != '\0') {
    if (separator != '.' && separator != ',') return any();
    const char *const decimal = text + digits + 1;
    const char refused = separator == ',' ? '.' : '\0';
#pragma GCC unroll 8
    for (; decimal_length < kWord; ++decimal_length) {
      const char c = decimal[decimal_length];
      if (c == '\0') break;
      if (c == refused) return any();
    }
    if (decimal_length > decimals) return any();
  }
  const std::size_t end = digits + (separator == '\0' ? 0 : 1 + decimal_length);
  // The 8 bytes that end at the terminator, with zeros before a shorter text: the decimal part
  // lies just below the terminator.
  std::uint64_t last;
  if (end + 1 >= kWord) {
    std::memcpy(&last, text + end + 1 - kWord, kWord);
  } else if (end + 1 >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, text, 4);
    std::memcpy(&tail, text + end + 1 - 4, 4);
    last = (head | std::uint64_t{tail} << (8 * (end + 1 - 4))) << (8 * (kWord - 1 - end));
  } else {
    return any();
  }
  // The integer part is read after the edited amount's zeros and decimals are written, so it must
  // lie apart from them; a text inside the output takes the general way.
  const auto output_at = reinterpret_cast<std::uintptr_t>(output);
  const auto text_at = reinterpret_cast<std::uintptr_t>(text);
  if (output_at + length > text_at && output_at < text_at + digits) return any();

  // Moved down over the zeros that pad it to D characters; the terminator, moved down with it,
  // is one of the zero bytes above, the last of which stays one.
  const std::size_t padding = decimals - decimal_length;
  if (padding != 0) {
    last = last >> (8 * padding) |
           (kEightZeros & below_byte(kWord - 1) & ~below_byte(kWord - 1 - padding));
  }
  std::memcpy(output + length - kWord, &last, kWord);
  fill_zeros(output, width);
  write_integer_field(output + width, width, text, digits);
  return 1;
}

// EditValor for any text, in widths already known to add up to at most 15. Kept out of line: the
// common shape, edited before it, then needs none of the registers that it saves.
[[gnu::noinline]] int edit_any(char *output, const char *text, int width, int decimals) {
  // One walk copies the text and finds its first "." and first ",". Each part has at most 15
  // characters, so a text of 32 or more cannot be edited in any widths and the walk stops there.
  // Everything after it reads the copy: `output` may be the text's own buffer.
  constexpr std::size_t kLongest = 2 * kMaxEditedWidth + 1;
  constexpr std::size_t kNone = kLongest + 1;
  char copy[kLongest + 1] = {};
  std::size_t dot = kNone;
  std::size_t comma = kNone;
  std::size_t text_length = 0;
  for (;; ++text_length) {
    const char c = text[text_length];
    if (c == '\0') break;
    if (text_length == kLongest) return 0;
    copy[text_length] = c;
    if (c == '.' && dot == kNone) dot = text_length;
    if (c == ',' && comma == kNone) comma = text_length;
  }
  copy[text_length] = '\0';
  // A "." anywhere wins over a ",".
  const std::size_t separator = dot != kNone ? dot : comma;
  const std::size_t integer_length = separator == kNone ? text_length : separator;
  const std::size_t decimal_length =
      separator == kNone ? 0 : text_length - static_cast<std::size_t>(separator) - 1;
  if (integer_length > static_cast<std::size_t>(width)) return 0;
  if (decimal_length > static_cast<std::size_t>(decimals)) return 0;
  copy[integer_length] = '\0';  // the integer part alone, the decimal part after it

  // The integer value printed with no decimals, rounded to nearest as printing does. Text such as
  // "1e300", "inf" or "nan" converts to something that cannot be printed in the width; it is
  // refused before anything is written. A whole value is its own rounding in every rounding mode,
  // so only a fraction is rounded.
  const double value = decimal_value(copy, copy + integer_length);
  if (!std::isfinite(value) || std::fabs(value) >= 1e15) return 0;
  const bool whole = value == static_cast<double>(static_cast<std::int64_t>(value));
  const double rounded = whole ? value : std::nearbyint(value);
  if (std::fabs(rounded) >= 1e15) return 0;
  const bool negative = std::signbit(rounded);
  const auto magnitude = static_cast<std::uint64_t>(std::fabs(rounded));

  // At least one digit is printed, and the sign with the digits must fit the width: the field is
  // then the width, or the one digit of a width of 0.
  const int field = width > 0 ? width : 1;
  const int room = field - (negative ? 1 : 0);
  if (room <= 0 || magnitude >= kPowersOfTen[room]) return 0;

  // A minus sign stands before the zeros: "-00000000000500". The digits are written from the
  // units leftwards, two at a time, over the zeros.
  fill_zeros(output, static_cast<std::size_t>(field));
  if (negative) output[0] = '-';
  write_digits_before(output + field, magnitude);
  char *out = output + field;
  std::memcpy(out, copy + integer_length + 1, decimal_length);
  fill_zeros(out + decimal_length, static_cast<std::size_t>(decimals) - decimal_length);
  out[decimals] = '\0';
  return 1;
}

}  // namespace

extern "C" int PDVKIT_CALL EditValor(char *output, const char *text, unsigned char integer_width,
                                     unsigned char decimal_width) {
  if (integer_width + decimal_width > kMaxEditedWidth) return 0;
  return edit_common(output, text, integer_width, decimal_width);
}

extern "C" int PDVKIT_CALL OutOfRange(double value, double low, double high) {
  // Written so that a NaN value or bound counts as outside.
  return (value >= low && value <= high) ? 0 : 1;
}

extern "C" int PDVKIT_CALL TstValor(const char *text, unsigned char decimal_width, double low,
                                    double high) {
  // The integer width is 15 - D in 8 bits, so any D above 15 is refused by the width sum. D = 15
  // edits to "0" and fifteen decimals, 16 characters; the buffer holds that too, and the value is
  // then the amount scaled by 10 to the 15th like any other D.
  char edited[kMaxEditedWidth + 2];
  unsigned char integer_width = static_cast<unsigned char>(kMaxEditedWidth - decimal_width);
  if (EditValor(edited, text, integer_width, decimal_width) == 0) return 0;
  const double scaled = decimal_value(edited, edited + std::strlen(edited));
  return OutOfRange(scaled, low, high) ? 0 : 1;
}
