// The tools' one option and number reader: what pdvkit and pinpad-sim accept for every option.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/options.h"

namespace {

using pdvkit_tools::Args;
using pdvkit_tools::OptionAt;

constexpr unsigned long kUnchanged = 12345;

TEST(ParseWholeNumber, AcceptsDecimalDigitsUpToTheLimit) {
  struct Case {
    const char *text;
    unsigned long limit;
    bool accepted;
    unsigned long value;
  } cases[] = {
      {"0", 100, true, 0},
      {"100", 100, true, 100},
      {"007", 100, true, 7},
      {"101", 100, false, 0},
      {"4294967295", 0xFFFFFFFFul, true, 0xFFFFFFFFul},
      {"4294967296", 0xFFFFFFFFul, false, 0},
      {"99999999999999999999999", 0xFFFFFFFFul, false, 0},  // past the type, not wrapped
      {"18446744073709551616", static_cast<unsigned long>(-1), false, 0},
      {"7", 5, false, 0},  // one digit already past a small limit
      {"5", 5, true, 5},
      {"", 100, false, 0},
      {"-1", 100, false, 0},
      {"+1", 100, false, 0},
      {" 1", 100, false, 0},
      {"1 ", 100, false, 0},
      {"1.0", 100, false, 0},
      {"1e2", 100, false, 0},
      {"0x10", 100, false, 0},
      {"1F", 100, false, 0},
      {"nan", 100, false, 0},
      {"\xd9\xa3", 100, false, 0},  // a digit of another script
  };
  for (const Case &c : cases) {
    unsigned long value = kUnchanged;
    EXPECT_EQ(pdvkit_tools::parse_whole_number(c.text, c.limit, &value), c.accepted)
        << "'" << c.text << "' limit " << c.limit;
    EXPECT_EQ(value, c.accepted ? c.value : kUnchanged) << "'" << c.text << "'";
  }
}

TEST(ParseHexNumber, AcceptsHexDigitsUpToTheLimit) {
  struct Case {
    const char *text;
    bool accepted;
    unsigned long value;
  } cases[] = {
      {"41", true, 0x41}, {"ff", true, 0xFF}, {"Ff", true, 0xFF}, {"0", true, 0},
      {"006", true, 6},   {"100", false, 0},  {"", false, 0},     {"0x41", false, 0},
      {" 41", false, 0},  {"+41", false, 0},  {"-1", false, 0},   {"4G", false, 0},
      {"41h", false, 0},
  };
  for (const Case &c : cases) {
    unsigned long value = kUnchanged;
    EXPECT_EQ(pdvkit_tools::parse_hex_number(c.text, 0xFF, &value), c.accepted)
        << "'" << c.text << "'";
    EXPECT_EQ(value, c.accepted ? c.value : kUnchanged) << "'" << c.text << "'";
  }
}

TEST(HexDigitValue, EveryByte) {
  const char *const digits = "0123456789abcdef";
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    const char *at = c == '\0' ? nullptr : std::strchr(digits, lower);
    const int expected = at == nullptr ? -1 : static_cast<int>(at - digits);
    EXPECT_EQ(pdvkit_tools::hex_digit_value(c), expected) << "byte " << b;
  }
}

TEST(TakeOption, TheFirstOccurrenceInEitherFormIsTakenOut) {
  struct Case {
    Args args;
    bool taken;
    bool missing;
    std::string value;
    Args left;
  } cases[] = {
      {{"--port", "3", "A1"}, true, false, "3", {"A1"}},
      {{"A1", "--port=3"}, true, false, "3", {"A1"}},
      {{"--port="}, true, false, "", {}},
      {{"--port", "3", "--port", "4"}, true, false, "3", {"--port", "4"}},
      {{"--port", "--sim"}, true, false, "--sim", {}},  // a value may look like a flag
      {{"A1", "--port"}, false, true, "", {"A1", "--port"}},
      {{"--ports", "3", "--port3", "-port", "3"},
       false,
       false,
       "",
       {"--ports", "3", "--port3", "-port", "3"}},
      {{}, false, false, "", {}},
  };
  for (Case &c : cases) {
    Args args = c.args;
    std::string value;
    bool missing = false;
    EXPECT_EQ(pdvkit_tools::take_option(args, "--port", &value, &missing), c.taken)
        << ::testing::PrintToString(c.args);
    EXPECT_EQ(missing, c.missing) << ::testing::PrintToString(c.args);
    EXPECT_EQ(value, c.value) << ::testing::PrintToString(c.args);
    EXPECT_EQ(args, c.left) << ::testing::PrintToString(c.args);
  }
}

TEST(TakeOptionAt, ReadsOnlyThePositionItIsGiven) {
  Args args = {"--nak", "1", "--nak=2", "--nak"};
  std::string value;
  EXPECT_EQ(pdvkit_tools::take_option_at(args, 0, "--silent", &value), OptionAt::kOther);
  EXPECT_EQ(pdvkit_tools::take_option_at(args, 1, "--nak", &value), OptionAt::kOther);
  EXPECT_EQ(pdvkit_tools::take_option_at(args, 0, "--nak", &value), OptionAt::kTaken);
  EXPECT_EQ(value, "1");
  EXPECT_EQ(args, (Args{"--nak=2", "--nak"}));
  EXPECT_EQ(pdvkit_tools::take_option_at(args, 0, "--nak", &value), OptionAt::kTaken);
  EXPECT_EQ(value, "2");
  EXPECT_EQ(pdvkit_tools::take_option_at(args, 0, "--nak", &value), OptionAt::kNoValue);
  EXPECT_EQ(value, "2");
  EXPECT_EQ(args, (Args{"--nak"}));
}

TEST(TakeFlag, RemovesOneBareFlag) {
  Args args = {"--sim", "A1", "--sim", "--sim=1"};
  EXPECT_TRUE(pdvkit_tools::take_flag(args, "--sim"));
  EXPECT_EQ(args, (Args{"A1", "--sim", "--sim=1"}));
  EXPECT_TRUE(pdvkit_tools::take_flag(args, "--sim"));
  EXPECT_FALSE(pdvkit_tools::take_flag(args, "--sim"));
  EXPECT_EQ(args, (Args{"A1", "--sim=1"}));
}

}  // namespace
