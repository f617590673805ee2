// A typed amount into the layout of the words, through the one reader of typed amounts.
#include <cstddef>
#include <cstring>

#include "money/amount_reading.h"
#include "pdvkit/money.h"

namespace {

constexpr char kEmptyLayout[] = "000.000.000.000.000,00";
constexpr std::size_t kLayoutSize = sizeof kEmptyLayout;  // 22 characters and the terminator
constexpr std::size_t kIntegerDigits = 15;
constexpr std::size_t kUnitsPosition = 18;
constexpr std::size_t kCentavosPosition = 20;

}  // namespace

extern "C" int PDVKIT_CALL pdvkit_amount_layout(const char *text, char layout[23]) {
  if (layout == nullptr) return PDVKIT_AMOUNT_NOT_AN_AMOUNT;
  if (text == nullptr) {
    layout[0] = '\0';
    return PDVKIT_AMOUNT_NOT_AN_AMOUNT;
  }
  pdvkit::AmountReading reading;
  int refusal = pdvkit::read_amount(text, &reading);
  if (refusal == 0 && reading.decimals_length > 2) refusal = PDVKIT_AMOUNT_TOO_MANY_DECIMALS;
  // Built apart and copied at the end: the text may lie in the caller's layout.
  char result[kLayoutSize];
  std::memcpy(result, kEmptyLayout, kLayoutSize);
  if (refusal == 0) {
    // A text without a separator has no decimals to copy, and a null pointer for them.
    if (reading.decimals_length > 0) {
      std::memcpy(result + kCentavosPosition, reading.decimals, reading.decimals_length);
    }
    // From the units digit leftwards, stepping over the layout's dots and the text's; zeros on the
    // left are the layout's already, so only up to the last digit that is not "0" must fit.
    std::size_t placed = 0, position = kUnitsPosition, significant = 0;
    for (std::size_t i = reading.integer_length; i-- > 0;) {
      const char c = reading.integer[i];
      if (c == '.') continue;
      ++placed;
      if (c != '0') significant = placed;
      if (placed < kIntegerDigits) {
        result[position] = c;
        position -= (placed % 3 == 0) ? 2 : 1;
      } else if (placed == kIntegerDigits) {
        result[position] = c;  // position 0: the last place, with nothing to step to
      }
    }
    if (significant > kIntegerDigits) refusal = PDVKIT_AMOUNT_TOO_LARGE;
  }
  if (refusal != 0) {
    layout[0] = '\0';
    return refusal;
  }
  std::memcpy(layout, result, kLayoutSize);
  return 0;
}
