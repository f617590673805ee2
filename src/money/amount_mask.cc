// Amount texts laid out for display and printing: "." between thousands, "," before the decimals.
#include <cstddef>
#include <cstring>

#include "pdvkit/money.h"
#include "pdvkit/text.h"

namespace {

constexpr char kEmptyLayout[] = "000.000.000.000.000,00";
constexpr std::size_t kLayoutIntegerDigits = 15;
// Digit positions of the layout's integer part, from the units digit leftwards past the dots.
constexpr std::size_t kIntegerPositions[kLayoutIntegerDigits] = {18, 17, 16, 14, 13, 12, 10, 9,
                                                                 8,  6,  5,  4,  2,  1,  0};
constexpr std::size_t kCentavosPosition = 20;

// A text without a decimal comma always gets this same read-only object.
constexpr char kMask[] = "###.###.###,##";
constexpr std::size_t kFormatLimit = 19;

thread_local char layout_result[24];
thread_local char format_result[kFormatLimit + 1];

}  // namespace

extern "C" const char *PDVKIT_CALL FormatValor(const char *text) {
  char *result = layout_result;
  const char *comma = std::strchr(text, ',');
  std::size_t integer_length =
      comma != nullptr ? static_cast<std::size_t>(comma - text) : std::strlen(text);
  // Fifteen integer positions are all the layout has; a longer integer part is refused rather than
  // cut, since dropping its leading digits would print a different amount.
  if (integer_length > kLayoutIntegerDigits) {
    result[0] = '\0';
    return result;
  }
  // What is kept of the text is copied first: it may lie in the result buffer itself.
  char integer_part[kLayoutIntegerDigits + 1];
  std::memcpy(integer_part, text, integer_length);
  integer_part[integer_length] = '\0';
  char centavos[2];
  std::size_t centavos_length = 0;
  if (comma != nullptr) {
    // At most two centavo characters, no rounding: "1234,567" keeps ",56".
    while (centavos_length < 2 && comma[1 + centavos_length] != '\0') {
      centavos[centavos_length] = comma[1 + centavos_length];
      ++centavos_length;
    }
  }
  std::memcpy(result, kEmptyLayout, sizeof kEmptyLayout);
  std::memcpy(result + kCentavosPosition, centavos, centavos_length);
  for (std::size_t i = 0; i < integer_length; ++i) {
    result[kIntegerPositions[i]] = integer_part[integer_length - 1 - i];
  }
  return result;
}

extern "C" const char *PDVKIT_CALL Format(const char *text) {
  const char *comma = std::strchr(text, ',');
  if (comma == nullptr) return kMask;

  char *result = format_result;
  std::size_t length = 0;
  while (length <= kFormatLimit && text[length] != '\0') ++length;
  if (length > kFormatLimit) {
    result[0] = '\0';
    return result;
  }

  // Edited in a scratch copy with room for every dot a 19-character text can get, so that a result
  // that would not fit the 19 characters is found by its length, not by a write past the end.
  char work[kFormatLimit + 1 + 8];
  std::memcpy(work, text, length + 1);
  int before_comma = static_cast<int>(comma - text);
  while (work[0] == '0' && work[1] != ',') {
    StrDel(work, 0, 1);
    --before_comma;
  }
  for (int k = before_comma - 3; k > 0; k -= 3) {
    StrIns(work, static_cast<unsigned char>(k), ".");
  }
  std::size_t finished = std::strlen(work);
  if (finished > kFormatLimit) {
    result[0] = '\0';
    return result;
  }
  std::memcpy(result, work, finished + 1);
  return result;
}
