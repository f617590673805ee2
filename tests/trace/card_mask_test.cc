// Card data out of a trace: digit runs and track separators in the text of a whole frame, the
// check characters of frames, every digit outside one, and the rules of older traces.
#include "trace/card_mask.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using pdvkit::trace::mask_card_data;

std::string Masked(std::string unit, unsigned rule = pdvkit::trace::kMaskRule) {
  mask_card_data(reinterpret_cast<uint8_t *>(&unit[0]), unit.size(), rule);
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

// `text` as the text of a whole frame shows it. Under rule 2 a run of bytes outside a frame was
// masked as such a text, so each row holds for those too, as a replay of a rule 2 trace reads them.
std::string MaskedText(const std::string &text) {
  const std::string masked = Masked(Frame(text));
  EXPECT_EQ(Masked(text, 2), masked.substr(1, text.size())) << text;
  return masked.substr(1, text.size());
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
    EXPECT_EQ(MaskedText(c.unit), c.masked) << c.unit;
  }
}

// The forms a card number takes in a pad's text. Each row fails under the first rule.
TEST(CardMask, GroupsAndTrackSeparators) {
  struct Case {
    const char *unit;
    const char *masked;
  } const kCases[] = {
      {"4111 1111 1111 1111", "4111 11** **** 1111"},  // blanks: counted over the digits
      {"4111-1111-1111-1111", "4111-11**-****-1111"},
      {"4111.1111.1111.1111", "4111.11**.****.1111"},
      {"3782 822463 10005", "3782 82**** *0005"},  // groups of 4, 6 and 5
      {"PAN 4111 1111 1111 1111 OK", "PAN 4111 11** **** 1111 OK"},
      {"4111 1111 1111 1111=2512", "4111 11** **** 1111=****"},
      {"5500000000000004D25121010000000000", "550000******0004D*****************"},
      {"5500000000000004d2512", "550000******0004d****"},
      {"4111111111111D2512", "411111***1111D****"},              // 13 digits before the D
      {"4111111111111111111D2512", "411111*********1111D****"},  // 19
      {"5500000000000004D2512\x1C"
       "OK",
       "550000******0004D****\x1C"
       "OK"},
  };
  for (const Case &c : kCases) {
    EXPECT_EQ(MaskedText(c.unit), c.masked) << c.unit;
    std::string first_rule = c.unit;
    mask_card_data(reinterpret_cast<uint8_t *>(&first_rule[0]), first_rule.size(), 1);
    EXPECT_NE(first_rule, c.masked) << c.unit;
  }
}

// What stays as it was: runs shorter than a card number, with or without groups, a 'D' that
// follows no card number, and two blanks between groups.
TEST(CardMask, WhatIsNoCardNumber) {
  const char *const kUnits[] = {
      "000000012345",             // 12 digits: an amount field
      "1234 5678 9012",           // 12 in groups
      "2025-01-31 14:05:09.123",  // a date: 12 digits, then a colon
      "411111111111D2512",        // a 'D' after 12 digits
      "41111111111111111111D25",  // nor after 20: the 20 are masked, the rest stays
      "4111  1111  1111  1111",   // two blanks part the groups
      "4111--1111",
      "DEAD BEEF",
  };
  for (const char *unit : kUnits) {
    const std::string masked = MaskedText(unit);
    if (std::string(unit) == "41111111111111111111D25") {
      EXPECT_EQ(masked, "411111**********1111D25");
    } else {
      EXPECT_EQ(masked, unit);
    }
  }
}

// Traces written before the rule notes are read under the first rule, which stays as it was.
TEST(CardMask, FirstRuleAsItWas) {
  struct Case {
    const char *unit;
    const char *masked;
  } const kCases[] = {
      {"4111111111111111", "411111******1111"},
      {"4111 1111 1111 1111", "4111 1111 1111 1111"},
      {"5500000000000004D2512", "550000******0004D2512"},
      {";4111111111111111=2512?", ";411111******1111=*****"},
      {"%B4111111111111111^DOE/JOHN^2512?", "%B411111******1111^**************"},  // track 1
      {"\x02"
       "4111111111111111",
       "\x02"
       "411111******1111"},  // a frame cut short
  };
  for (const Case &c : kCases) {
    std::string unit = c.unit;
    mask_card_data(reinterpret_cast<uint8_t *>(&unit[0]), unit.size(), 1);
    EXPECT_EQ(unit, c.masked) << c.unit;
  }
}

// Outside a whole frame no digit shows under the library's rule, however short its run: where a
// run begins and ends is the sender's to choose there. Control characters keep their names, and
// so does every byte that is no digit but after a track separator.
TEST(CardMask, NoDigitOutsideAWholeFrame) {
  struct Case {
    std::string unit;
    std::string masked;    // under the library's rule
    std::string rule_two;  // as a rule 2 trace showed it
  } const kCases[] = {
      {"4111111111111111", "****************", "411111******1111"},  // bytes outside a frame
      {"4929123456", "**********", "4929123456"},                    // a run cut by a pause
      {"AB 12\x06", "AB **\x06", "AB 12\x06"},                       // around a stray ACK
      {std::string("\x02") + "A1 12 4111 11", std::string("\x02") + "A* ** **** **",
       std::string("\x02") + "A* ** **** **"},  // a frame that never completed
      {std::string("\x02") + "4111111111111111\x03", std::string("\x02") + "****************\x03",
       std::string("\x02") + "****************\x03"},
      // The rest of a broken frame, its check character and what follows it included.
      {"1111111111\x03"
       "5",
       "**********\x03"
       "*",
       "1111111111\x03"
       "5"},
      {"\x0E"
       "9291234567890123456\x03"
       "8",
       "\x0E"
       "*******************\x03"
       "*",
       "\x0E"
       "929123*********3456\x03"
       "8"},
      {"X=2512\x1C"
       "OK7",
       "X=****\x1C"
       "OK*",
       "X=****\x1C"
       "OK7"},
  };
  for (const Case &c : kCases) {
    EXPECT_EQ(Masked(c.unit), c.masked) << c.unit;
    EXPECT_EQ(Masked(c.unit, 2), c.rule_two) << c.unit;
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
