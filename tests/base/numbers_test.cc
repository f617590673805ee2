// The bounded readers of whole numbers: digits only, at most the limit, never an overflow.
#include "base/numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

constexpr uint64_t kUnchanged = 12345;
constexpr uint64_t kMax = UINT64_MAX;

struct Case {
  std::string text;  // all of it is read, NULs included
  uint64_t limit;
  bool accepted;
  uint64_t value;
};

using Reader = bool (*)(const char *, size_t, uint64_t, uint64_t *);

void check(Reader read, const Case &c) {
  uint64_t value = kUnchanged;
  EXPECT_EQ(read(c.text.data(), c.text.size(), c.limit, &value), c.accepted)
      << "'" << c.text << "' limit " << c.limit;
  EXPECT_EQ(value, c.accepted ? c.value : kUnchanged) << "'" << c.text << "' limit " << c.limit;
}

TEST(ReadDecimal, DigitsOnlyUpToTheLimit) {
  const Case cases[] = {
      {"0", 100, true, 0},
      {"100", 100, true, 100},
      {"007", 100, true, 7},
      {"101", 100, false, 0},
      {"1000", 100, false, 0},
      {"7", 5, false, 0},  // one digit already past a small limit
      {"5", 5, true, 5},
      {"0", 0, true, 0},
      {"000", 0, true, 0},
      {"1", 0, false, 0},
      {"59535", 65535 - 6000, true, 59535},
      {"59536", 65535 - 6000, false, 0},
      {"255", 255, true, 255},
      {"256", 255, false, 0},
      {"4294967295", UINT32_MAX, true, UINT32_MAX},
      {"4294967296", UINT32_MAX, false, 0},
      {"9223372036854775807", INT64_MAX, true, INT64_MAX},
      {"9223372036854775808", INT64_MAX, false, 0},
      {"18446744073709551615", kMax, true, kMax},
      {"18446744073709551616", kMax, false, 0},  // past 64 bits by one, not wrapped to 0
      {"18446744073709551620", kMax, false, 0},
      {"99999999999999999999999", kMax, false, 0},
      {"0000000000000000000000000018446744073709551615", kMax, true, kMax},
      {"1e2", 100, false, 0},  // hex digits are no decimal ones
      {"1F", 100, false, 0},
  };
  for (const Case &c : cases) check(pdvkit::read_decimal, c);
}

TEST(ReadHex, HexDigitsOnlyUpToTheLimit) {
  const Case cases[] = {
      {"41", 0xFF, true, 0x41},
      {"ff", 0xFF, true, 0xFF},
      {"Ff", 0xFF, true, 0xFF},
      {"0", 0xFF, true, 0},
      {"006", 0xFF, true, 6},
      {"0FF", 0xFF, true, 0xFF},
      {"100", 0xFF, false, 0},
      {"ffffffffffffffff", kMax, true, kMax},
      {"10000000000000000", kMax, false, 0},
      {"ffffffff", UINT32_MAX, true, UINT32_MAX},
      {"100000000", UINT32_MAX, false, 0},
      {"4G", 0xFF, false, 0},
      {"41h", 0xFF, false, 0},
  };
  for (const Case &c : cases) check(pdvkit::read_hex, c);
}

// Texts that neither reader takes for a number, whatever the limit.
TEST(ReadDecimalAndHex, RefuseWhatIsNotDigitsOnly) {
  const std::string texts[] = {
      "",
      "-1",
      "+1",
      " 1",
      "1 ",
      "1.0",
      "0x10",
      "nan",
      std::string("1\0"
                  "2",
                  3),  // a NUL is no digit, and no end either
      "\xB9",          // superscript one (Latin-1)
      "\xd9\xa3",      // a digit of another script
  };
  for (const Reader read : {pdvkit::read_decimal, pdvkit::read_hex}) {
    for (const std::string &text : texts) check(read, {text, kMax, false, 0});
  }
}

// Only the `length` characters are read: what follows them, a NUL or more digits, is not.
TEST(ReadDecimal, ReadsTheGivenLengthOnly) {
  const char text[] = "12345";
  uint64_t value = kUnchanged;
  EXPECT_TRUE(pdvkit::read_decimal(text, 2, 100, &value));
  EXPECT_EQ(value, 12u);
  EXPECT_TRUE(pdvkit::read_decimal(text + 4, 1, 100, &value));
  EXPECT_EQ(value, 5u);
  value = kUnchanged;
  EXPECT_FALSE(pdvkit::read_decimal(nullptr, 0, 100, &value));
  EXPECT_FALSE(pdvkit::read_hex(nullptr, 0, 100, &value));
  EXPECT_EQ(value, kUnchanged);
}

// Every number within a few of each limit, written out: read exactly when it is at most the limit.
TEST(ReadDecimal, AroundEachLimit) {
  const uint64_t limits[] = {
      0,         1,        9,   10, 99, 255, 59535, UINT32_MAX, INT64_MAX, kMax / 10, kMax / 10 + 1,
      kMax - 10, kMax - 1, kMax};
  for (const uint64_t limit : limits) {
    for (uint64_t step = 0; step <= 20; ++step) {
      const uint64_t number = limit - 10 + step;  // wraps near 0 and near kMax: both still numbers
      uint64_t value = kUnchanged;
      const std::string text = std::to_string(number);
      const bool accepted = pdvkit::read_decimal(text.data(), text.size(), limit, &value);
      EXPECT_EQ(accepted, number <= limit) << text << " limit " << limit;
      EXPECT_EQ(value, accepted ? number : kUnchanged) << text;
    }
  }
}

}  // namespace
