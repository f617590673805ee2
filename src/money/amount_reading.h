// Reading an amount as people type it: "1234,56", "1234.56", "1.234,56". Shared by the library's
// pdvkit_amount_layout and the CLI, which also reads amounts with more than two decimals.
#ifndef PDVKIT_MONEY_AMOUNT_READING_H_
#define PDVKIT_MONEY_AMOUNT_READING_H_

#include <cstddef>

namespace pdvkit {

// What an amount text is made of, as views into the text read. The integer part is as typed, so
// it holds the thousands dots when there are any; integer_digits() gives the digits alone.
struct AmountReading {
  const char *integer = nullptr;  // the text before the decimal separator
  std::size_t integer_length = 0;
  bool thousands_dots = false;     // the integer part has "." between groups of three
  const char *decimals = nullptr;  // the digits after the separator
  std::size_t decimals_length = 0;
  bool has_separator = false;  // a "," or a decimal "." was typed
};

// Reads `text`: digits with at most one decimal separator, "," or ".". Thousands dots are read only
// in the form with a decimal comma, in groups of three after a first group of one to three digits
// ("1.234.567,89"); a "." without a "," is the decimal separator, so "1.234" has three decimals.
// Nothing else is an amount: no sign, blank, exponent or second separator, and at least one digit.
// Returns 0 and fills *reading, or one of the PDVKIT_AMOUNT_* refusals of <pdvkit/money.h>, from
// 1 (not an amount) to 6 (no digit after the separator); the limits of the layout, 7 and 8, are the
// caller's to apply. `text` must not be null; it is read up to its terminator.
int read_amount(const char *text, AmountReading *reading);

}  // namespace pdvkit

#endif  // PDVKIT_MONEY_AMOUNT_READING_H_
