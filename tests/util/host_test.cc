#include <gtest/gtest.h>

#include <cstdint>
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

TEST(Scramble, CallingTwiceAddsTwice) {
  uint32_t value = 0;
  Scramble("abc", "xyz", &value);
  Scramble("abc", "xyz", &value);
  EXPECT_EQ(value, 0x02D6024Cu);
}

}  // namespace
