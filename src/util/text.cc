// In-place string editing, text tests, and fixed-length fields turned into texts and integers.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/char_class.h"
#include "base/numbers.h"
#include "pdvkit/text.h"

namespace {

// Removes count characters at position from a text of length len; both are already known to lie
// within the text. The tail moves left with its terminator.
void delete_within(char *text, size_t len, size_t position, size_t count) {
  std::memmove(text + position, text + position + count, len - position - count + 1);
}

// StrIns of the n characters at text[from], which lie behind the terminator at text[len] but
// start within the bytes that the grown text covers (so fewer than n bytes lie between). The tail,
// the bytes between and the insert are turned so that the insert comes first; then the bytes past
// the grown text are set back to what stood there before the call: the insert's last ones.
void insert_from_behind(char *text, size_t len, size_t at, size_t from, size_t n) {
  std::rotate(text + at, text + from, text + from + n);
  const size_t between = from - (len + 1);
  std::memcpy(text + len + n + 1, text + at + n - between, between);
}

}  // namespace

extern "C" {

void StrIns(char *text, unsigned char position, const char *insert) {
  const size_t len = std::strlen(text);
  const size_t n = std::strlen(insert);
  if (n == 0) return;
  // A position past the end appends: the grown text needs no more room than any other insert.
  const size_t at = position > len ? len : position;
  // The insert may lie in the caller's buffer, even inside the text. The bytes written are
  // text[at] to text[len + n]; the result is the one a copy of the insert would give.
  const uintptr_t start = reinterpret_cast<uintptr_t>(text);
  const uintptr_t from = reinterpret_cast<uintptr_t>(insert);
  const bool apart = from + n <= start + at || from > start + len + n;
  if (!apart && from > start + len) {
    // Behind the text's terminator, where the grown text lands: the tail and the insert trade
    // places, and the bytes past the grown text get back what stood there.
    insert_from_behind(text, len, at, static_cast<size_t>(from - start), n);
    return;
  }
  std::memmove(text + at + n, text + at, len - at + 1);
  if (apart) {
    std::memcpy(text + at, insert, n);  // NOLINT(bugprone-not-null-terminated-result): mid-text
    return;
  }
  // Inside the text: the insert ends where the text does, and its characters from the position on
  // have just moved n places to the right.
  const size_t unmoved = from < start + at ? static_cast<size_t>(start + at - from) : 0;
  std::memmove(text + at, insert, unmoved);
  const size_t moved_from = (unmoved > 0 ? at : static_cast<size_t>(from - start)) + n;
  std::memmove(text + at + unmoved, text + moved_from, n - unmoved);
}

void StrDel(char *text, unsigned char position, unsigned char count) {
  size_t len = std::strlen(text);
  if (count == 0 || position >= len) return;
  // A count that reaches past the end deletes up to the terminator and no further.
  size_t n = static_cast<size_t>(count);
  if (n > len - position) n = len - position;
  delete_within(text, len, position, n);
}

int StrPos(const char *text, char c) {
  const char *p = text;
  for (;; ++p) {
    if (*p == c) return static_cast<int>(p - text);
    if (*p == '\0') return -1;
  }
}

void RTrim(char *text, char c) {
  if (c == '\0') return;
  size_t i = std::strlen(text);
  while (i > 0 && text[i - 1] == c) {
    text[i - 1] = '\0';
    --i;
  }
}

void LTrim(char *text, char c) {
  if (c == '\0') return;
  size_t len = std::strlen(text);
  size_t lead = 0;
  while (lead < len && text[lead] == c) ++lead;
  if (lead > 0) delete_within(text, len, 0, lead);
}

void Trim(char *text, char c) {
  if (c == '\0') return;
  // Removing one character at a time by its full offset, so texts longer than 255 characters are
  // edited where the character stands and not at an offset cut to 8 bits.
  size_t len = std::strlen(text);
  size_t i = 0;
  while (i < len) {
    if (text[i] == c) {
      delete_within(text, len, i, 1);
      --len;
    } else {
      ++i;
    }
  }
}

int StrBlank(const char *text) {
  for (; *text != '\0'; ++text) {
    if (*text != ' ') return 0;
  }
  return 1;
}

void StrChange(char *text, char from, char to) {
  if (from == '\0') return;
  // The walk covers the text as it stood at the start: a NUL replacement does not shorten it.
  size_t len = std::strlen(text);
  for (size_t i = 0; i < len; ++i) {
    if (text[i] == from) text[i] = to;
  }
}

int StrNum(const char *text) {
  for (; *text != '\0'; ++text) {
    if (!pdvkit::is_digit(*text)) return 0;
  }
  return 1;
}

int StrPrintable(const char *text) {
  for (; *text != '\0'; ++text) {
    unsigned char c = static_cast<unsigned char>(*text);
    if (c < 0x20 || c > 0x7E) return 0;
  }
  return 1;
}

void Chr2Str(char *destination, const char *field, unsigned char len) {
  // memmove: the field may overlap the destination, and is read whole before the terminator goes.
  std::memmove(destination, field, len);
  destination[len] = '\0';
}

int Chr2Int(const char *field, unsigned char len) {
  // The private copy holds 11 characters and a terminator; a longer field is cut to 11.
  constexpr size_t kMaxField = 11;
  char copy[kMaxField + 1];
  size_t n = len > kMaxField ? kMaxField : len;
  std::memcpy(copy, field, n);
  copy[n] = '\0';

  bool negative = false;
  const char *p = pdvkit::skip_space_and_sign(copy, &negative);
  size_t digits = 0;
  while (pdvkit::is_digit(p[digits])) ++digits;
  // Eleven digits at most, so the number fits 64 bits whole; the value taken is that number
  // modulo 2^32 (unsigned arithmetic, no undefined behaviour). No digits read as 0.
  static_assert(kMaxField < 20, "the longest field's number fits 64 bits");
  uint64_t number = 0;
  pdvkit::read_decimal(p, digits, UINT64_MAX, &number);
  uint32_t value = static_cast<uint32_t>(number);
  if (negative) value = 0u - value;
  return static_cast<int>(value);
}

}  // extern "C"
