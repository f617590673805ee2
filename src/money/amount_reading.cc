// The one reader of typed amounts: the layout export and the CLI both go through it.
#include "money/amount_reading.h"

#include <cstring>

#include "base/char_class.h"
#include "pdvkit/money.h"

namespace pdvkit {
namespace {

bool all_digits(const char *text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (!is_digit(text[i])) return false;
  }
  return true;
}

// "1.234.567": a first group of one to three digits, then groups of exactly three, each after a
// dot.
bool thousands_groups(const char *text, std::size_t length) {
  std::size_t group = 0;
  bool first = true;
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] != '.') {
      ++group;
      continue;
    }
    if (group == 0 || (first && group > 3) || (!first && group != 3)) return false;
    first = false;
    group = 0;
  }
  return group > 0 && (first ? group <= 3 : group == 3);
}

}  // namespace

int read_amount(const char *text, AmountReading *reading) {
  *reading = AmountReading{};
  const std::size_t length = std::strlen(text);
  const char *end = text + length;
  const char *comma = nullptr;
  const char *first_dot = nullptr;
  for (const char *p = text; p != end; ++p) {
    if (!is_digit(*p) && *p != ',' && *p != '.') return PDVKIT_AMOUNT_NOT_AN_AMOUNT;
  }
  for (const char *p = text; p != end; ++p) {
    if (*p == ',') {
      if (comma != nullptr) return PDVKIT_AMOUNT_TWO_COMMAS;
      comma = p;
    } else if (*p == '.' && first_dot == nullptr) {
      first_dot = p;
    }
  }
  const char *separator = nullptr;
  if (comma != nullptr) {
    separator = comma;
    const std::size_t before = static_cast<std::size_t>(comma - text);
    if (!all_digits(comma + 1, static_cast<std::size_t>(end - comma - 1))) {
      return PDVKIT_AMOUNT_DOT_AFTER_COMMA;
    }
    if (first_dot != nullptr && first_dot < comma) {
      if (!thousands_groups(text, before)) return PDVKIT_AMOUNT_MISPLACED_DOT;
      reading->thousands_dots = true;
    }
  } else if (first_dot != nullptr) {
    if (std::strchr(first_dot + 1, '.') != nullptr) return PDVKIT_AMOUNT_TWO_DOTS;
    separator = first_dot;
  }
  reading->integer = text;
  reading->integer_length =
      separator != nullptr ? static_cast<std::size_t>(separator - text) : length;
  if (separator != nullptr) {
    reading->has_separator = true;
    reading->decimals = separator + 1;
    reading->decimals_length = static_cast<std::size_t>(end - separator - 1);
    if (reading->decimals_length == 0) return PDVKIT_AMOUNT_NO_DECIMALS;
  } else if (length == 0) {
    return PDVKIT_AMOUNT_NOT_AN_AMOUNT;
  }
  return 0;
}

}  // namespace pdvkit
