/*
 * Checks the conversions between hex digits, packed bytes and bit flags against tables of expected
 * results. The tests prefill output with a marker byte or compare a whole buffer, so a write
 * outside the promised range shows up as well as a wrong value. Because several routines convert
 * in place, dedicated tests let input and output overlap and require the result that a separate
 * copy of the input would give. Rows marked as out of contract pin down what happens with negative
 * or oversized lengths.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "pdvkit/hexbcd.h"

namespace {

using Bytes = std::vector<unsigned char>;
// Fills output before a call; a byte that no longer holds this value afterwards was written by the
// routine.
constexpr unsigned char kMarker = 0xEE;

// Gives two digits and a space per byte, the last one included: 0x12, 0x30 becomes "12 30 ". That
// trailing space is why the failure messages can append "count" directly.
std::string hex(const Bytes &bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
    out += ' ';
  }
  return out;
}

// The count is in digits, not bytes, and an odd count leaves the low half of the last byte zero:
// "123" gives 0x12, 0x30. Characters outside 0-9 and A-F are not refused, and the rows fix their
// result: "0a" gives 0x2A rather than 0x0A, while "ab" still gives 0xAB.
TEST(ASC2Bin, Examples) {
  struct Case {
    const char *text;
    int count;
    Bytes expected;
  } cases[] = {
      {"0123456789ABCDEF", 16, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}},
      {"123", 3, {0x12, 0x30}},
      {"FF", 1, {0xF0}},
      {"12", 0, {}},
      {"ab", 2, {0xAB}},
      {"0a", 2, {0x2A}},
      {"G0", 2, {0x00}},
      {" 9", 2, {0x09}},
      // Out of contract: a negative count writes nothing.
      {"12", -1, {}},
      {"12", -2147483647 - 1, {}},
  };
  for (const Case &c : cases) {
    unsigned char out[16];
    std::memset(out, kMarker, sizeof out);
    ASC2Bin(out, c.text, c.count);
    // The size of the expected bytes also says how many may be written. For "FF" with count 1 that
    // is one byte, so out[1] to out[15] must still hold the marker.
    Bytes got(out, out + c.expected.size());
    EXPECT_EQ(hex(got), hex(c.expected)) << c.text << " count " << c.count;
    for (size_t i = c.expected.size(); i < sizeof out; ++i) {
      EXPECT_EQ(out[i], kMarker) << c.text << " count " << c.count << " byte " << i;
    }
  }
}

// An odd count ends on the high half of a byte: 0xA5, 0xFF with count 3 gives "A5F".
TEST(Bin2ASC, Examples) {
  struct Case {
    Bytes bytes;
    int count;
    const char *expected;
  } cases[] = {
      {{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}, 16, "0123456789ABCDEF"},
      {{0xA5}, 1, "A"},
      {{0xA5, 0xFF}, 3, "A5F"},
      {{0x00}, 2, "00"},
      {{0x7F, 0x80}, 4, "7F80"},
      {{0x12}, 0, ""},
      // Out of contract: a negative count writes nothing.
      {{0x12}, -1, ""},
      {{0x12}, -2147483647 - 1, ""},
  };
  for (const Case &c : cases) {
    char out[24];
    std::memset(out, static_cast<char>(kMarker), sizeof out);
    Bin2ASC(out, c.bytes.data(), c.count);
    size_t n = std::strlen(c.expected);
    // Builds the string from an explicit length, since the output has no terminator to stop at.
    EXPECT_EQ(std::string(out, n), c.expected) << hex(c.bytes) << "count " << c.count;
    // No terminator and nothing else beyond the count.
    for (size_t i = n; i < sizeof out; ++i) {
      // Where char is signed, 0xEE reads as -18 and would not equal the marker's 238, hence the
      // cast.
      EXPECT_EQ(static_cast<unsigned char>(out[i]), kMarker) << hex(c.bytes) << "byte " << i;
    }
  }
}

// Digits and bytes in one buffer, as hosts pass them to convert in place: the result is the one a
// copy of the input gives. One row of each kind, then every placement in a small buffer.
TEST(HexText, SharedBufferActsAsACopy) {
  {
    char buffer[] = "0123456789ABCDEF";
    ASC2Bin(reinterpret_cast<unsigned char *>(buffer), buffer, 16);
    EXPECT_EQ(hex(Bytes(buffer, buffer + 8)),
              hex({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}));
  }
  {
    // Bytes three places ahead of the digits: written forwards, the first byte would land on
    // the digit "3" before it is read.
    char buffer[12] = "123456";
    ASC2Bin(reinterpret_cast<unsigned char *>(buffer + 3), buffer, 6);
    EXPECT_EQ(hex(Bytes(buffer + 3, buffer + 6)), hex({0x12, 0x34, 0x56}));
  }
  {
    unsigned char buffer[8] = {0xA5, 0x7F, 0x01};
    // The digits take twice the room of the bytes. Written forwards, the "5" of 0xA5 would replace
    // 0x7F before it is read.
    Bin2ASC(reinterpret_cast<char *>(buffer), buffer, 6);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), 6), "A57F01");
  }
  {
    // Digits one place before the bytes, which they outgrow.
    unsigned char buffer[8] = {0xEE, 0xA5, 0x7F, 0x01};
    // Forwards, the digits of 0x7F would fill places 2 and 3, and place 3 still holds the unread
    // 0x01.
    Bin2ASC(reinterpret_cast<char *>(buffer), buffer + 1, 6);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), 6), "A57F01");
  }
  constexpr size_t kSize = 24;
  std::string pattern;
  // Stepping by 7 modulo 16 visits all sixteen digits before repeating (3, A, 1, 8, F and so on),
  // so data taken from the wrong place is unlikely to match by chance.
  for (size_t i = 0; i < kSize; ++i) pattern += "0123456789ABCDEF"[(i * 7 + 3) % 16];
  for (size_t out = 0; out < kSize; ++out) {
    for (size_t in = 0; in < kSize; ++in) {
      for (int count = 0; count <= 16; ++count) {
        const size_t digits = static_cast<size_t>(count);
        // Rounds up, because an odd last digit still needs a byte: 3 digits take 2 bytes.
        const size_t bytes = (digits + 1) / 2;
        // Skips placements where either range would run past the 24 characters.
        if (in + digits <= kSize && out + bytes <= kSize) {
          // This copy lies outside the buffer, so the reference call has no overlap; the second
          // call reads the same digits from inside the buffer it writes to.
          const std::string text = pattern.substr(in, digits);
          std::string expected = pattern;
          ASC2Bin(reinterpret_cast<unsigned char *>(&expected[out]), text.data(), count);
          std::string got = pattern;
          ASC2Bin(reinterpret_cast<unsigned char *>(&got[out]), &got[in], count);
          ASSERT_EQ(got, expected) << "ASC2Bin out @" << out << " in @" << in << " count " << count;
        }
        // The same comparison in the other direction, where the input is the shorter range and the
        // output the longer one.
        if (in + bytes <= kSize && out + digits <= kSize) {
          const Bytes source(pattern.begin() + static_cast<std::ptrdiff_t>(in),
                             pattern.begin() + static_cast<std::ptrdiff_t>(in + bytes));
          std::string expected = pattern;
          Bin2ASC(&expected[out], source.data(), count);
          std::string got = pattern;
          Bin2ASC(&got[out], reinterpret_cast<const unsigned char *>(&got[in]), count);
          ASSERT_EQ(got, expected) << "Bin2ASC out @" << out << " in @" << in << " count " << count;
        }
      }
    }
  }
}

TEST(HexText, EveryByteRoundTrips) {
  unsigned char all[256];
  for (int i = 0; i < 256; ++i) all[i] = static_cast<unsigned char>(i);
  char text[512];
  // 256 bytes make 512 digits, which fill text exactly and leave no room for a terminator.
  Bin2ASC(text, all, 512);
  unsigned char back[256];
  ASC2Bin(back, text, 512);
  for (size_t i = 0; i < 256; ++i) {
    EXPECT_EQ(back[i], all[i]) << "byte " << i << " as " << std::string(text + 2 * i, 2);
  }
  // Upper-case digits only.
  EXPECT_EQ(std::string(text, 6), "000102");
  EXPECT_EQ(std::string(text + 2 * size_t{0xAB}, 2), "AB");
}

// The conversion happens in the text's own buffer, and the packed bytes replace only its front. An
// odd text first gets a leading "0": "123" becomes "0123", then 0x01, 0x23, with "23" and the
// terminator left behind them.
TEST(Str2BCD, Examples) {
  struct Case {
    const char *text;
    unsigned length;
    Bytes buffer;  // the buffer's bytes afterwards, from the start
  } cases[] = {
      {"1234", 2, {0x12, 0x34, '3', '4', 0}},
      {"123", 2, {0x01, 0x23, '2', '3', 0}},
      {"7", 1, {0x07, '7', 0}},
      {"000150", 3, {0x00, 0x01, 0x50}},
      {"120034", 3, {0x12, 0x00, 0x34}},
      {"123456789012345678901234",
       12,
       {0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34}},
      // 23 digits: the added "0" makes 24, which the work area still takes.
      {"12345678901234567890123",
       12,
       {0x01, 0x23, 0x45, 0x67, 0x89, 0x01, 0x23, 0x45, 0x67, 0x89, 0x01, 0x23}},
      {"", 0, {0}},
      {"1A", 1, {0x1A, 'A', 0}},
      // Out of contract: more than 24 characters are refused, length 0 and the text unchanged.
      {"1234567890123456789012345", 0, {'1', '2', '3'}},
      {"12345678901234567890123456", 0, {'1', '2', '3'}},
  };
  for (const Case &c : cases) {
    unsigned char buffer[64];
    std::memset(buffer, kMarker, sizeof buffer);
    std::memcpy(buffer, c.text, std::strlen(c.text) + 1);
    // Starts at a value no row expects, so a call that fails to store the length is noticed even
    // where 0 is expected.
    unsigned char length = 0xAA;
    Str2BCD(reinterpret_cast<char *>(buffer), &length);
    EXPECT_EQ(length, c.length) << c.text;
    EXPECT_EQ(hex(Bytes(buffer, buffer + c.buffer.size())), hex(c.buffer)) << c.text;
    // An odd text may use one byte more than its own size for the added "0": "123" needs 3 + 1 + 1
    // = 5.
    size_t used = std::strlen(c.text) + 1 + std::strlen(c.text) % 2;
    for (size_t i = used; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], kMarker) << c.text << i;
  }
}

TEST(Str2BCD, LengthInsideTheBufferIsWrittenLast) {
  unsigned char buffer[8] = {'1', '2', '3', '4', 0, 0xEE, 0xEE, 0xEE};
  // The length is stored on the second packed byte, so 0x34 gives way to 0x02. The digits had to
  // be read before that.
  Str2BCD(reinterpret_cast<char *>(buffer), buffer + 1);
  EXPECT_EQ(hex(Bytes(buffer, buffer + 6)), hex({0x12, 0x02, '3', '4', 0, 0xEE}));
  unsigned char odd[8] = {'1', '2', '3', 0, 0xEE, 0xEE, 0xEE, 0xEE};
  // The added "0" moves the terminator from place 3 to place 4, so the length at place 5 lies just
  // behind it.
  Str2BCD(reinterpret_cast<char *>(odd), odd + 5);
  EXPECT_EQ(hex(Bytes(odd, odd + 6)), hex({0x01, 0x23, '2', '3', 0, 0x02}));
}

TEST(Str2BCD, RefusedTextIsLeftWhole) {
  std::string text(300, '9');
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  unsigned char length = 7;
  Str2BCD(buffer.data(), &length);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(std::string(buffer.data()), text);
}

TEST(BCD2Str, Examples) {
  struct Case {
    Bytes bytes;
    unsigned count;
    const char *expected;
  } cases[] = {
      {{0x12, 0x34}, 2, "1234"},
      {{0x01, 0x50}, 2, "0150"},
      {{0xA5, 0xFF, 0x00}, 3, "A5FF00"},
      {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x10, 0x11},
       11,
       "0102030405060708091011"},
      {{0x12}, 0, ""},
      {{0x12}, 257, "12"},
      // Out of contract: more than 11 bytes are refused with the empty text.
      {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x10, 0x11, 0x12}, 12, ""},
      {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x10, 0x11, 0x12}, 255, ""},
  };
  for (const Case &c : cases) {
    // Narrowing keeps the low eight bits, so the row with 257 asks for one byte.
    unsigned char count = static_cast<unsigned char>(c.count);
    // The buffer is exactly as large as the caller must make it (the terminator included).
    size_t size = count > 11 ? c.bytes.size() : 2u * count + 1;
    // The copy below takes all the row's bytes, even when the count asks for fewer.
    if (size < c.bytes.size()) size = c.bytes.size();
    char *buffer = new char[size];
    std::memcpy(buffer, c.bytes.data(), c.bytes.size());
    BCD2Str(buffer, count);
    EXPECT_STREQ(buffer, c.expected) << hex(c.bytes) << "count " << c.count;
    delete[] buffer;
  }
}

// Flags are numbered from 1, starting at the highest bit of the first byte, so flag 9 is the top
// bit of the second. The result is the masked bit as a signed value, not 0 or 1: flag 3 in 0xA0
// gives 32, and a set top bit gives -128. Callers must compare with zero rather than test for a
// positive result.
TEST(IsOn, Examples) {
  const unsigned char bitmap[] = {0xA0, 0x01, 0xFF, 0x00};
  struct Case {
    int flag;
    int expected;
  } cases[] = {
      {1, -128},
      {2, 0},
      {3, 32},
      {8, 0},
      {9, 0},
      {16, 1},
      {17, -128},
      {24, 1},
      {25, 0},
      // Out of contract: no flag below 1, nothing read.
      {0, 0},
      {-1, 0},
      {-8, 0},
      {-2147483647 - 1, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(isON(bitmap, c.flag), c.expected) << "flag " << c.flag;
}

TEST(IsOn, EveryFlagOfAFullAndAnEmptyByte) {
  const unsigned char ones[] = {0xFF};
  const unsigned char zeros[] = {0x00};
  const int masks[] = {-128, 64, 32, 16, 8, 4, 2, 1};
  for (int flag = 1; flag <= 8; ++flag) {
    EXPECT_EQ(isON(ones, flag), masks[flag - 1]) << "flag " << flag;
    EXPECT_EQ(isON(zeros, flag), 0) << "flag " << flag;
  }
}

}  // namespace
