// Amount texts laid out for display and printing: "." between thousands, "," before the decimals.
#include <cstddef>
#include <cstdint>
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

// The layout's place of each integer digit, from the units leftwards.
constexpr unsigned char kDigitPlace[kLayoutIntegerDigits] = {18, 17, 16, 14, 13, 12, 10, 9,
                                                             8,  6,  5,  4,  2,  1,  0};

// A text that lies in `result` (a host may pass a routine's own result back to it) is copied
// apart first, whole with the buffer's terminator, so that the routine writes its result straight
// into the buffer without reading back what it wrote.
template <std::size_t size>
const char *apart(const char *text, const char *result, char (&copy)[size]) {
  const auto at = reinterpret_cast<std::uintptr_t>(text);
  const auto begin = reinterpret_cast<std::uintptr_t>(result);
  if (at - begin >= size) return text;
  std::memcpy(copy, result, size);
  return copy + (at - begin);
}

const char *format_valor_into(char *result, const char *text) {
  char copy[sizeof layout_result];
  text = apart(text, result, copy);
  // The integer part ends at the first "," or the terminator; fifteen integer positions are all
  // the layout has, and a longer integer part is refused rather than cut, since dropping its
  // leading digits would print a different amount.
  std::size_t integer_length = 0;
  for (;; ++integer_length) {
    const char c = text[integer_length];
    if (c == ',' || c == '\0') break;
    if (integer_length == kLayoutIntegerDigits) {
      result[0] = '\0';
      return result;
    }
  }
  // At most two centavo characters, no rounding: "1234,567" keeps ",56".
  std::memcpy(result, kEmptyLayout, kLayoutSize);
  const char *comma = text + integer_length;
  if (*comma == ',' && comma[1] != '\0') {
    result[kCentavosPosition] = comma[1];
    if (comma[2] != '\0') result[kCentavosPosition + 1] = comma[2];
  }
  // The integer digits right-aligned; the places to their left keep the layout's zeros.
  for (std::size_t i = 0; i < integer_length; ++i) {
    result[kDigitPlace[i]] = comma[-1 - static_cast<std::ptrdiff_t>(i)];
  }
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
  char copy[sizeof format_result];
  text = apart(text, result, copy);
  char *out = result;
  const char *in = text + start;
  for (std::size_t first = integer_length - 3 * dots; first > 0; --first) *out++ = *in++;
  for (std::size_t group = 0; group < dots; ++group, out += 4, in += 3) {
    out[0] = '.';
    std::memcpy(out + 1, in, 3);
  }
  // Nothing from the comma on changes, whatever it holds.
  std::memcpy(out, text + comma, length - comma + 1);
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
