// Hex digit text, packed BCD and bit-flag conversions.
#include <cstring>

#include "pdvkit/hexbcd.h"
#include "pdvkit/text.h"

namespace {

// Packed BCD work areas: 12 bytes (24 digits) for packing, 11 bytes (22 digits) for unpacking.
constexpr size_t kMaxPackDigits = 24;
constexpr unsigned kMaxUnpackBytes = 11;

constexpr unsigned char kMasks[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

// The value of a hex digit character, modulo 256. Characters are compared as signed values, so
// bytes above 0x7F take the digit branch; lower-case letters keep their 0x20 excess.
unsigned char hex_value(char c) {
  int code = static_cast<signed char>(c);  // NOLINT(bugprone-signed-char-misuse): on purpose
  return static_cast<unsigned char>(code > '9' ? code - 55 : code - 48);
}

char hex_digit(unsigned value) {
  return static_cast<char>(value < 10 ? '0' + value : 'A' + (value - 10));
}

}  // namespace

extern "C" {

void ASC2Bin(unsigned char *destination, const char *text, int count) {
  while (count > 0) {
    unsigned char high = static_cast<unsigned char>(hex_value(*text++) << 4);
    if (--count == 0) {
      *destination = high;
      return;
    }
    *destination++ = static_cast<unsigned char>(high | hex_value(*text++));
    --count;
  }
}

void Bin2ASC(char *destination, const unsigned char *bytes, int count) {
  while (count > 0) {
    *destination++ = hex_digit(*bytes >> 4);
    if (--count == 0) return;
    *destination++ = hex_digit(*bytes & 0x0F);
    --count;
    ++bytes;
  }
}

void Str2BCD(char *text, unsigned char *length) {
  size_t n = std::strlen(text);
  // More digits than the work area packs: refused, the text stays as it is.
  if (n > kMaxPackDigits) {
    *length = 0;
    return;
  }
  if (n % 2 == 1) {
    StrIns(text, 0, "0");
    ++n;
  }
  unsigned char packed[kMaxPackDigits / 2];
  ASC2Bin(packed, text, static_cast<int>(n));
  std::memcpy(text, packed, n / 2);
  *length = static_cast<unsigned char>(n / 2);
}

void BCD2Str(char *buffer, unsigned char count) {
  // More bytes than the work area unpacks: refused with the empty text, so the buffer at least
  // reads as a text.
  if (count > kMaxUnpackBytes) {
    buffer[0] = '\0';
    return;
  }
  const size_t n = size_t{2} * count;
  char digits[2 * kMaxUnpackBytes + 1];
  Bin2ASC(digits, reinterpret_cast<const unsigned char *>(buffer), static_cast<int>(n));
  digits[n] = '\0';
  std::memcpy(buffer, digits, n + 1);
}

int isON(const unsigned char *bitmap, int flag) {
  // Flags are numbered from 1; a lower number names no flag and reads nothing.
  if (flag < 1) return 0;
  unsigned k = static_cast<unsigned>(flag) - 1;
  // Both widened as signed bytes: the first flag of a byte answers -128.
  return static_cast<signed char>(bitmap[k / 8]) & static_cast<signed char>(kMasks[k % 8]);
}

}  // extern "C"
