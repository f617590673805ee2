#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "pdvkit/host.h"

namespace {

TEST(Scramble, Examples) {
  struct Case {
    std::string first;
    std::string second;
    uint32_t start;
    uint32_t expected;
  } cases[] = {
      {"abc", "xyz", 0x00000000, 0x016B0126},
      {"abc", "", 0x00000000, 0x00000126},
      {"", "xyz", 0x00000000, 0x016B0000},
      {"", "", 0x12345678, 0x12345678},
      {"A", "B", 0x0000FFFF, 0x00420040},
      {"\xFF", "", 0x00000000, 0x0000FFFF},
      {"", "\xFF", 0x00000000, 0xFFFF0000},
      {"\x80\x80\x80", "\x80", 0x00000000, 0xFF80FE80},
      {std::string(255, 'A'), "", 0x00000000, 0x000040BF},
      {"", std::string(255, 'A'), 0x00000000, 0x40BF0000},
      // Out of contract: a text longer than 255 characters is summed over its first 255.
      {std::string(256, 'A'), "", 0x00000000, 0x000040BF},
      {std::string(255, 'A') + std::string(5000, 'z'), std::string(70000, '\x01'), 0, 0x00FF40BF},
  };
  for (const Case &c : cases) {
    uint32_t value = c.start;
    Scramble(c.first.c_str(), c.second.c_str(), &value);
    EXPECT_EQ(value, c.expected) << "[" << c.first.substr(0, 8) << "] (" << c.first.size() << ") ["
                                 << c.second.substr(0, 8) << "] (" << c.second.size() << ")";
  }
}

// The value may share memory with a text: the texts are read before it is written, as copies of
// them would be.
TEST(Scramble, ValueInsideATextActsAsACopy) {
  uint32_t storage[2] = {0, 0};
  char *bytes = reinterpret_cast<char *>(storage);
  std::memcpy(bytes, "ab\0\0xyz", 8);
  uint32_t start = storage[0];
  uint32_t expected = start;
  Scramble(std::string(bytes).c_str(), std::string(bytes + 4).c_str(), &expected);
  Scramble(bytes, bytes + 4, &storage[0]);
  EXPECT_EQ(storage[0], expected);
  // The value as the second text, and as both.
  storage[1] = 0;
  std::memcpy(bytes, "\x01\x02\x03", 4);
  start = storage[0];
  expected = start;
  Scramble("", std::string(bytes).c_str(), &expected);
  Scramble("", bytes, &storage[0]);
  EXPECT_EQ(storage[0], expected);
  std::memcpy(bytes, "\x05\x06\x07", 4);
  expected = storage[0];
  Scramble(std::string(bytes).c_str(), std::string(bytes).c_str(), &expected);
  Scramble(bytes, bytes, &storage[0]);
  EXPECT_EQ(storage[0], expected);
}

TEST(Scramble, CallingTwiceAddsTwice) {
  uint32_t value = 0;
  Scramble("abc", "xyz", &value);
  Scramble("abc", "xyz", &value);
  EXPECT_EQ(value, 0x02D6024Cu);
}

}  // namespace
