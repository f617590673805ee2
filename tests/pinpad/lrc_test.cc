// The check character of a packet.
#include <string>

#include <gtest/gtest.h>

#include "pdvkit/pinpad.h"

namespace {

// Pins LRC as a plain XOR over the given number of bytes, starting from zero and leaving the
// buffer as it was. For A1 and its end character, 0x41 ^ 0x31 is 0x70, and ^ 0x03 gives 0x73.
TEST(LrcTest, XorOfTheBytes) {
  struct Case {
    std::string bytes;
    unsigned char expected;
  } cases[] = {
      {"", 0x00},
      {"abc", 0x60},
      {"A1\x03", 0x73},  // the packet of the command A1, after its start character
      {"OK\x03", 0x07},  // the answer OK
      {"12\x0E", 0x0D},  // SI/SO framing
      {std::string("\x41\x03", 2), 0x42},
      {std::string("\x00\xFF\x0F", 3), 0xF0},
  };
  for (const Case &c : cases) {
    std::string copy = c.bytes;
    EXPECT_EQ(static_cast<unsigned char>(LRC(static_cast<uint32_t>(copy.size()), &copy[0])),
              c.expected)
        << "bytes of length " << c.bytes.size() << ": '" << c.bytes << "'";
    EXPECT_EQ(copy, c.bytes) << "LRC changed its input";
  }
}

TEST(LrcTest, EveryByteAloneIsItsOwnCheck) {
  for (int b = 0; b < 256; ++b) {
    char byte = static_cast<char>(b);
    // The cast matters from 0x80 up: where char is signed, the result would otherwise compare as a
    // negative number.
    EXPECT_EQ(static_cast<unsigned char>(LRC(1, &byte)), b) << "byte " << b;
  }
}

TEST(LrcTest, CountsOnlyTheGivenLength) {
  char data[] = "ABCD";
  EXPECT_EQ(LRC(2, data), 'A' ^ 'B');
  EXPECT_EQ(LRC(0, data), 0);
  EXPECT_EQ(LRC(0, nullptr), 0);
  // A null buffer gives 0 even when the length says there are bytes to read.
  EXPECT_EQ(LRC(5, nullptr), 0);
}

}  // namespace
