// Hex digit text, packed BCD and bit-flag conversions.
#include <cstddef>
#include <cstdint>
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

const unsigned char *text_bytes(const char *text) {
  return reinterpret_cast<const unsigned char *>(text);
}

// Whether [a, a + a_size) and [b, b + b_size) share a byte. Compared as addresses, since the two
// need not lie in one object.
bool areas_overlap(const void *a, size_t a_size, const void *b, size_t b_size) {
  const uintptr_t first = reinterpret_cast<uintptr_t>(a);
  const uintptr_t second = reinterpret_cast<uintptr_t>(b);
  return first < second + b_size && second < first + a_size;
}

// Byte k of ASC2Bin: characters 2k and, when the count has it, 2k + 1.
void pack_byte(unsigned char *destination, const char *text, size_t digits, size_t k) {
  const unsigned char high = static_cast<unsigned char>(hex_value(text[2 * k]) << 4);
  const unsigned char low = 2 * k + 1 < digits ? hex_value(text[2 * k + 1]) : 0;
  destination[k] = static_cast<unsigned char>(high | low);
}

// Characters 2k and, when the count has it, 2k + 1 of Bin2ASC, from byte k.
void unpack_byte(char *destination, const unsigned char *bytes, size_t digits, size_t k) {
  const unsigned char byte = bytes[k];
  destination[2 * k] = hex_digit(byte >> 4);
  if (2 * k + 1 < digits) destination[2 * k + 1] = hex_digit(byte & 0x0F);
}

}  // namespace

extern "C" {

void ASC2Bin(unsigned char *destination, const char *text, int count) {
  if (count <= 0) return;
  const size_t digits = static_cast<size_t>(count);
  const size_t bytes = (digits + 1) / 2;
  // The two areas may overlap. Byte k comes from characters 2k and 2k + 1, so with the bytes at
  // or before the text, in order, each byte lands where the text has been read. With the bytes d
  // places ahead, byte k lands on character k + d: from k = d on that is read already, and the
  // bytes before d go in reverse order, each onto a character that no earlier byte needs.
  const size_t ahead =
      areas_overlap(destination, bytes, text, digits) && destination > text_bytes(text)
          ? static_cast<size_t>(destination - text_bytes(text))
          : 0;
  const size_t split = ahead < bytes ? ahead : bytes;
  for (size_t k = split; k < bytes; ++k) pack_byte(destination, text, digits, k);
  for (size_t k = split; k > 0; --k) pack_byte(destination, text, digits, k - 1);
}

void Bin2ASC(char *destination, const unsigned char *bytes, int count) {
  if (count <= 0) return;
  const size_t digits = static_cast<size_t>(count);
  const size_t byte_count = (digits + 1) / 2;
  // The two areas may overlap. Byte k gives characters 2k and 2k + 1. With the characters at or
  // after the bytes, in reverse order each pair lands past every byte still to read. With the
  // characters e places before the bytes, bytes from e on go in reverse order too, and the bytes
  // before e in order, each pair landing no further than the byte it comes from.
  const unsigned char *out = reinterpret_cast<const unsigned char *>(destination);
  const size_t behind = areas_overlap(out, digits, bytes, byte_count) && out < bytes
                            ? static_cast<size_t>(bytes - out)
                            : 0;
  const size_t split = behind < byte_count ? behind : byte_count;
  for (size_t k = byte_count; k > split; --k) unpack_byte(destination, bytes, digits, k - 1);
  for (size_t k = 0; k < split; ++k) unpack_byte(destination, bytes, digits, k);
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
