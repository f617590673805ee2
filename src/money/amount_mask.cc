// Amount texts laid out for display and printing: "." between thousands, "," before the decimals.
#include <cstddef>
#include <cstring>

#include "pdvkit/money.h"

namespace {

constexpr char kEmptyLayout[] = "000.000.000.000.000,00";
constexpr std::size_t kLayoutSize = sizeof kEmptyLayout;  // 22 characters and the terminator
constexpr std::size_t kLayoutIntegerDigits = 15;
constexpr std::size_t kCentavosPosition = 20;

// A text without a decimal comma always gets this same read-only object.
constexpr char kMask[] = "###.###.###,##";
constexpr std::size_t kFormatLimit = 19;

thread_local char layout_result[24];
thread_local char format_result[kFormatLimit + 1];

// The routines below get their thread's buffer from the exported routine, which looks it up once.
// A compiler would look a thread's variable up again at each use of its address (a call of the
// runtime's lookup each time in a shared library); hidden from it, the address is kept.
char *once(char *thread_buffer) {
  asm("" : "+r"(thread_buffer));
  return thread_buffer;
}

const char *format_valor_into(char *result, const char *text) {
  // The integer part ends at the first "," or the terminator; fifteen integer positions are all
  // the layout has, and a longer integer part is refused rather than cut, since dropping its
  // leading digits would print a different amount. It is copied as it is read, after a row of
  // zeros: its last fifteen characters with the zeros are then the layout's digits,
  // right-aligned. The copy also lets the text lie in the result buffer itself.
  char row[2 * kLayoutIntegerDigits + 1];
  std::memset(row, '0', kLayoutIntegerDigits + 1);
  std::size_t integer_length = 0;
  for (;; ++integer_length) {
    const char c = text[integer_length];
    if (c == ',' || c == '\0') break;
    if (integer_length == kLayoutIntegerDigits) {
      result[0] = '\0';
      return result;
    }
    row[kLayoutIntegerDigits + 1 + integer_length] = c;
  }
  const char *digits = row + integer_length + 1;
  char layout[kLayoutSize];
  std::memcpy(layout, kEmptyLayout, kLayoutSize);
  for (std::size_t group = 0; group < 5; ++group) {
    std::memcpy(layout + 4 * group, digits + 3 * group, 3);
  }
  // At most two centavo characters, no rounding: "1234,567" keeps ",56".
  const char *comma = text + integer_length;
  if (*comma == ',' && comma[1] != '\0') {
    layout[kCentavosPosition] = comma[1];
    if (comma[2] != '\0') layout[kCentavosPosition + 1] = comma[2];
  }
  std::memcpy(result, layout, kLayoutSize);
  return result;
}

const char *format_into(char *result, const char *text, std::size_t length, std::size_t comma) {
  // Leading zeros go, all but one directly before the comma.
  std::size_t start = 0;
  while (start + 1 < comma && text[start] == '0') ++start;
  const std::size_t integer_length = comma - start;
  // A dot in front of each complete group of three counted leftwards from the comma, except at
  // the very front.
  const std::size_t dots = integer_length > 0 ? (integer_length - 1) / 3 : 0;
  const std::size_t finished = length - start + dots;
  if (finished > kFormatLimit) {
    result[0] = '\0';
    return result;
  }
  // Built apart and copied whole at the end: the text may lie in the result buffer itself.
  char edited[kFormatLimit + 1];
  char *out = edited;
  const char *in = text + start;
  for (std::size_t first = integer_length - 3 * dots; first > 0; --first) *out++ = *in++;
  for (std::size_t group = 0; group < dots; ++group, out += 4, in += 3) {
    out[0] = '.';
    std::memcpy(out + 1, in, 3);
  }
  // Nothing from the comma on changes, whatever it holds.
  std::memcpy(out, text + comma, length - comma + 1);
  std::memcpy(result, edited, sizeof edited);
  return result;
}

}  // namespace

extern "C" const char *PDVKIT_CALL FormatValor(const char *text) {
  return format_valor_into(once(layout_result), text);
}

extern "C" const char *PDVKIT_CALL Format(const char *text) {
  // The length up to one past the limit, and the first comma within it. memchr stops at the
  // first match, so a shorter text is not read past its terminator.
  const void *end = std::memchr(text, '\0', kFormatLimit + 1);
  const std::size_t length = end != nullptr
                                 ? static_cast<std::size_t>(static_cast<const char *>(end) - text)
                                 : kFormatLimit + 1;
  const void *comma = std::memchr(text, ',', length);
  // A text with no comma is the mask whatever its length; a longer text with one is refused.
  if (comma == nullptr && (length <= kFormatLimit || std::strchr(text + length, ',') == nullptr)) {
    return kMask;
  }
  if (length > kFormatLimit) {
    char *result = once(format_result);
    result[0] = '\0';
    return result;
  }
  return format_into(once(format_result), text, length,
                     static_cast<std::size_t>(static_cast<const char *>(comma) - text));
}
