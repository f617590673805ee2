// Card data out of a trace: digit runs, track separators, whole frames and their check characters.
#include "trace/card_mask.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using pdvkit::trace::mask_card_data;

std::string Masked(std::string unit) {
  mask_card_data(reinterpret_cast<uint8_t *>(&unit[0]), unit.size());
  return unit;
}

uint8_t Check(const std::string &text_and_end) {
  uint8_t check = 0;
  for (unsigned char c : text_and_end) check ^= c;
  return check;
}

// A frame STX text ETX check, with a right check character or one wrong by `error`.
std::string Frame(const std::string &text, uint8_t error = 0) {
  const std::string body = text + "\x03";
  return "\x02" + body + std::string(1, static_cast<char>(Check(body) ^ error));
}

TEST(CardMask, TextOfUnits) {
  struct Case {
    const char *unit;
    const char *masked;
  } const kCases[] = {
      {"4111111111111111", "411111******1111"},          // 16 digits
      {"4111111111111", "411111***1111"},                // 13: the shortest card number
      {"411111111111", "411111111111"},                  // 12: no card number
      {"4111111111111111111", "411111*********1111"},    // 19
      {"41111111111111111111", "411111**********1111"},  // 20: still masked
      {"PAN4111111111111111X", "PAN411111******1111X"},  // inside other text
      {"A1B2C3", "A1B2C3"},                              // nothing to mask
      {";4111111111111111=25121010000?", ";411111******1111=************"},  // track 2
      {"%B4111111111111111^DOE/JOHN^2512?", "%B411111******1111^**************"},
      {"1=secret\x1C"
       "OK=1",
       "1=******\x1C"
       "OK=*"},  // a field separator ends the masking
      {"", ""},
  };
  for (const Case &c : kCases) {
    EXPECT_EQ(Masked(c.unit), c.masked) << c.unit;
  }
}

TEST(CardMask, FrameKeepsItsControlCharactersAndCheck) {
  const std::string frame = Frame("CARD=4111111111111111");
  const std::string masked = Masked(frame);
  ASSERT_EQ(masked.size(), frame.size());
  EXPECT_EQ(masked.substr(0, 7),
            "\x02"
            "CARD=*");
  EXPECT_EQ(masked[masked.size() - 2], '\x03');
  // The masked frame checks, as the one on the line did.
  EXPECT_EQ(static_cast<uint8_t>(masked.back()), Check(masked.substr(1, masked.size() - 2)));
}

TEST(CardMask, WrongCheckStaysWrongByAsMuch) {
  const std::string masked = Masked(Frame("4111111111111111", 0x01));
  EXPECT_EQ(masked.substr(1, 16), "411111******1111");
  EXPECT_EQ(static_cast<uint8_t>(masked.back()) ^ Check(masked.substr(1, masked.size() - 2)), 0x01);
}

TEST(CardMask, SiSoFrameAndFrameWithoutEnd) {
  const std::string si =
      "\x0F"
      "4111111111111111\x0E";
  std::string frame = si + std::string(1, static_cast<char>(Check(si.substr(1))));
  EXPECT_EQ(Masked(frame).substr(1, 16), "411111******1111");
  // A frame cut short may be cut anywhere, so that none of its digits shows.
  EXPECT_EQ(Masked("\x02"
                   "PAN 41111111"),
            "\x02"
            "PAN ********");
}

TEST(CardMask, ReportsWhetherAnythingChanged) {
  std::string plain = Frame("A1");
  EXPECT_FALSE(mask_card_data(reinterpret_cast<uint8_t *>(&plain[0]), plain.size()));
  std::string card = Frame("4111111111111111");
  EXPECT_TRUE(mask_card_data(reinterpret_cast<uint8_t *>(&card[0]), card.size()));
  EXPECT_FALSE(mask_card_data(nullptr, 0));
}

}  // namespace
