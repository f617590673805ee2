// Feeds arbitrary digit texts, counts (negative ones included), byte counts and flag numbers to
// the hex, BCD and bit-flag routines. Input: bytes 0-3 a signed digit count, byte 4 the BCD2Str
// count, bytes 5-6 a signed flag number, the rest the text or bytes. Each buffer is exactly as
// large as the routine's contract asks (or smaller where the routine promises to touch less).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pdvkit/hexbcd.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void *heap(size_t n) {
  return std::malloc(n ? n : 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 7) return 0;
  int32_t raw;
  std::memcpy(&raw, data, 4);
  const unsigned char bcd_count = data[4];
  int16_t flag;
  std::memcpy(&flag, data + 5, 2);
  const uint8_t *rest = data + 7;
  const size_t rest_size = size - 7;

  // A non-negative count within what the input provides; a negative count passes unchanged.
  int count = raw < 0 ? raw : static_cast<int>(static_cast<uint32_t>(raw) % (rest_size + 1));
  size_t digits = count > 0 ? static_cast<size_t>(count) : 0;
  size_t bytes = (digits + 1) / 2;

  {  // ASC2Bin, then Bin2ASC of what it packed, round trip on upper-case hex digits.
    char *text = static_cast<char *>(heap(digits));
    std::memcpy(text, rest, digits);
    unsigned char *packed = static_cast<unsigned char *>(heap(bytes));
    ASC2Bin(packed, text, count);
    char *back = static_cast<char *>(heap(digits));
    Bin2ASC(back, packed, count);
    // A pair of upper-case hex digits comes back as it went in; any other character may change
    // its neighbour in the byte ("0a" packs to 0x2A).
    auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    for (size_t i = 0; i < digits; i += 2) {
      bool pair_hex = hex(text[i]) && (i + 1 == digits || hex(text[i + 1]));
      if (pair_hex) check(std::memcmp(back + i, text + i, i + 1 == digits ? 1 : 2) == 0);
    }
    std::free(back);
    std::free(packed);
    std::free(text);
  }
  {  // Str2BCD on the text up to the first NUL, with room for the added "0".
    size_t n = strnlen(reinterpret_cast<const char *>(rest), rest_size);
    char *text = static_cast<char *>(heap(n + 2));
    std::memcpy(text, rest, n);
    text[n] = '\0';
    unsigned char length = 0xFF;
    Str2BCD(text, &length);
    check(n > 24 ? length == 0 : length == (n + 1) / 2);
    std::free(text);
  }
  {  // BCD2Str: 2 x count + 1 bytes; a refused count gets a one-byte buffer.
    size_t need = bcd_count <= 11 ? 2u * bcd_count + 1 : 1;
    char *buffer = static_cast<char *>(heap(need));
    std::memset(buffer, 0, need);
    std::memcpy(buffer, rest, rest_size < need ? rest_size : need);
    BCD2Str(buffer, bcd_count);
    check(std::strlen(buffer) == (bcd_count <= 11 ? 2u * bcd_count : 0));
    std::free(buffer);
  }
  {  // isON: flags within the bitmap, or any flag number below 1.
    int n = flag;
    if (n >= 1) {
      if (rest_size == 0) return 0;
      n = static_cast<int>((static_cast<size_t>(n) - 1) % (8 * rest_size) + 1);
    }
    unsigned char *bitmap = static_cast<unsigned char *>(heap(rest_size));
    std::memcpy(bitmap, rest, rest_size);
    int on = isON(bitmap, n);
    if (n < 1) {
      check(on == 0);
    } else {
      unsigned k = static_cast<unsigned>(n - 1);
      bool set = bitmap[k / 8] & (0x80u >> (k % 8));
      check((on != 0) == set);
    }
    std::free(bitmap);
  }
  return 0;
}
