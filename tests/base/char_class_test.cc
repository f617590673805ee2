// The character classes of the "C" locale, for every byte.
#include "base/char_class.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Whether `c` is one of `members` (NUL never is).
bool in(const char *members, char c) {
  return c != '\0' && std::strchr(members, c) != nullptr;
}

constexpr char kDigits[] = "0123456789";
constexpr char kUpper[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr char kLower[] = "abcdefghijklmnopqrstuvwxyz";

TEST(CharClass, EveryByte) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    EXPECT_EQ(pdvkit::is_digit(c), in(kDigits, c)) << "byte " << b;
    EXPECT_EQ(pdvkit::is_digit(static_cast<unsigned char>(b)), in(kDigits, c)) << "byte " << b;
    EXPECT_EQ(pdvkit::is_hex_digit(c), in("0123456789abcdefABCDEF", c)) << "byte " << b;
    EXPECT_EQ(pdvkit::is_c_space(c), in(" \t\n\v\f\r", c)) << "byte " << b;
    EXPECT_EQ(pdvkit::is_upper(c), in(kUpper, c)) << "byte " << b;
    EXPECT_EQ(pdvkit::is_lower(c), in(kLower, c)) << "byte " << b;
    const char *upper_at = in(kUpper, c) ? std::strchr(kUpper, c) : nullptr;
    const char *lower_at = in(kLower, c) ? std::strchr(kLower, c) : nullptr;
    EXPECT_EQ(pdvkit::to_upper(c), lower_at ? kUpper[lower_at - kLower] : c) << "byte " << b;
    EXPECT_EQ(pdvkit::to_lower(c), upper_at ? kLower[upper_at - kUpper] : c) << "byte " << b;
  }
}

TEST(HexDigitValue, EveryByte) {
  const char *const digits = "0123456789abcdef";
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    const char *at = c == '\0' ? nullptr : std::strchr(digits, lower);
    const int expected = at == nullptr ? -1 : static_cast<int>(at - digits);
    EXPECT_EQ(pdvkit::hex_digit_value(c), expected) << "byte " << b;
  }
}

TEST(SkipSpaceAndSign, StepsOverBlanksAndOneSign) {
  const struct {
    const char *text;
    bool negative;
    const char *rest;
  } cases[] = {
      {"12", false, "12"},          {"  -12", true, "12"}, {"+5", false, "5"},
      {"\t\n\v\f\r 7", false, "7"}, {"-", true, ""},       {"", false, ""},
      {"- 5", true, " 5"},          {"+-5", false, "-5"},  {"--5", true, "-5"},
      {"\xA0", false, "\xA0"},  // no byte above 0x7F is a blank (0xA0: Latin-1's no-break space)
  };
  for (const auto &c : cases) {
    bool negative = !c.negative;
    const char *rest = pdvkit::skip_space_and_sign(c.text, &negative);
    EXPECT_EQ(negative, c.negative) << "'" << c.text << "'";
    EXPECT_STREQ(rest, c.rest) << "'" << c.text << "'";
  }
}

}  // namespace
