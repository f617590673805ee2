// In-place string editing, text tests, and fixed-length fields turned into texts and integers.
#include <cstdint>
#include <cstring>

#include "pdvkit/text.h"
#include "util/char_class.h"

namespace {

// Removes count characters at position from a text of length len; both are already known to lie
// within the text. The tail moves left with its terminator.
void delete_within(char *text, size_t len, size_t position, size_t count) {
  std::memmove(text + position, text + position + count, len - position - count + 1);
}

}  // namespace

extern "C" {

void StrIns(char *text, unsigned char position, const char *insert) {
  size_t len = std::strlen(text);
  size_t n = std::strlen(insert);
  if (n == 0) return;
  // A position past the end appends: the grown text needs no more room than any other insert.
  size_t at = position > len ? len : position;
  std::memmove(text + at + n, text + at, len - at + 1);
  std::memcpy(text + at, insert, n);  // NOLINT(bugprone-not-null-terminated-result): mid-text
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
  std::memcpy(destination, field, len);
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
  // Unsigned arithmetic: the value wraps modulo 2^32 without undefined behaviour.
  uint32_t value = 0;
  for (; pdvkit::is_digit(*p); ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
  if (negative) value = 0u - value;
  return static_cast<int>(value);
}

}  // extern "C"
