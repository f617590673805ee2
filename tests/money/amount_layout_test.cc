// A typed amount into the layout of the words: "1234,56", "1234.56" and "1.234,56" alike.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "pdvkit/money.h"

namespace {

// A heap copy of exactly the text's size: the address sanitizer then catches any read past it.
std::vector<char> Exact(const std::string &text) {
  return std::vector<char>(text.c_str(), text.c_str() + text.size() + 1);
}

constexpr std::size_t kLayoutBytes = 23;
constexpr char kUntouched = '\x5a';

struct Result {
  int refusal;
  std::string layout;
  bool wrote_past_the_layout;
};

// The layout buffer sits at the front of a larger one, the rest of which must stay as it was.
Result Lay(const std::string &text) {
  std::vector<char> input = Exact(text);
  char buffer[64];
  std::memset(buffer, kUntouched, sizeof buffer);
  Result result{pdvkit_amount_layout(input.data(), buffer), "", false};
  for (std::size_t i = kLayoutBytes; i < sizeof buffer; ++i) {
    if (buffer[i] != kUntouched) result.wrote_past_the_layout = true;
  }
  if (std::memchr(buffer, '\0', kLayoutBytes) != nullptr)
    result.layout = buffer;
  else
    result.layout = "(no terminator in the layout)";
  return result;
}

struct Case {
  const char *input;
  int refusal;
  const char *layout;  // "" for a refused text
};

TEST(AmountLayout, Examples) {
  const std::string sixteen_with_zeros = "0000" + std::string("123456789012345");
  const std::string many_zeros = std::string(300, '0') + "7,5";
  const Case cases[] = {
      // The three ways of typing an amount give the same layout.
      {"1234,56", 0, "000.000.000.001.234,56"},
      {"1234.56", 0, "000.000.000.001.234,56"},
      {"1.234,56", 0, "000.000.000.001.234,56"},
      {"1.234.567,89", 0, "000.000.001.234.567,89"},
      {"1.000.000,00", 0, "000.000.001.000.000,00"},
      {"123.456.789.012.345,99", 0, "123.456.789.012.345,99"},
      {"1234", 0, "000.000.000.001.234,00"},
      {"2,5", 0, "000.000.000.000.002,50"},
      {"10.50", 0, "000.000.000.000.010,50"},
      {",5", 0, "000.000.000.000.000,50"},
      {".05", 0, "000.000.000.000.000,05"},
      {"0", 0, "000.000.000.000.000,00"},
      {"0001234", 0, "000.000.000.001.234,00"},
      {"0.001,00", 0, "000.000.000.000.001,00"},
      {"123456789012345", 0, "123.456.789.012.345,00"},
      {sixteen_with_zeros.c_str(), 0, "123.456.789.012.345,00"},
      {many_zeros.c_str(), 0, "000.000.000.000.007,50"},
      // Refusals, each with its reason.
      {"", PDVKIT_AMOUNT_NOT_AN_AMOUNT, ""},
      {"12a", PDVKIT_AMOUNT_NOT_AN_AMOUNT, ""},
      {"-5,00", PDVKIT_AMOUNT_NOT_AN_AMOUNT, ""},
      {" 5", PDVKIT_AMOUNT_NOT_AN_AMOUNT, ""},
      {"1e3", PDVKIT_AMOUNT_NOT_AN_AMOUNT, ""},
      {",,a", PDVKIT_AMOUNT_NOT_AN_AMOUNT, ""},
      {"\xb9", PDVKIT_AMOUNT_NOT_AN_AMOUNT, ""},
      {"1,2,3", PDVKIT_AMOUNT_TWO_COMMAS, ""},
      {",,,,", PDVKIT_AMOUNT_TWO_COMMAS, ""},
      {"1,234.56", PDVKIT_AMOUNT_DOT_AFTER_COMMA, ""},
      {"12.34,56", PDVKIT_AMOUNT_MISPLACED_DOT, ""},
      {"1234.567,00", PDVKIT_AMOUNT_MISPLACED_DOT, ""},
      {".123,00", PDVKIT_AMOUNT_MISPLACED_DOT, ""},
      {"1..234,00", PDVKIT_AMOUNT_MISPLACED_DOT, ""},
      {"1.234.,00", PDVKIT_AMOUNT_MISPLACED_DOT, ""},
      {"1.234.567", PDVKIT_AMOUNT_TWO_DOTS, ""},
      {"12,", PDVKIT_AMOUNT_NO_DECIMALS, ""},
      {"12.", PDVKIT_AMOUNT_NO_DECIMALS, ""},
      {",", PDVKIT_AMOUNT_NO_DECIMALS, ""},
      {".", PDVKIT_AMOUNT_NO_DECIMALS, ""},
      {"1,234", PDVKIT_AMOUNT_TOO_MANY_DECIMALS, ""},
      {"1.234", PDVKIT_AMOUNT_TOO_MANY_DECIMALS, ""},
      {"1234567890123456", PDVKIT_AMOUNT_TOO_LARGE, ""},
      {"1.234.567.890.123.456,00", PDVKIT_AMOUNT_TOO_LARGE, ""},
  };
  for (const Case &c : cases) {
    const Result result = Lay(c.input);
    EXPECT_EQ(result.refusal, c.refusal) << "input \"" << c.input << "\"";
    EXPECT_EQ(result.layout, c.layout) << "input \"" << c.input << "\"";
    EXPECT_FALSE(result.wrote_past_the_layout) << "input \"" << c.input << "\"";
  }
}

TEST(AmountLayout, NullPointersAreRefused) {
  char layout[kLayoutBytes];
  std::memset(layout, kUntouched, sizeof layout);
  EXPECT_EQ(pdvkit_amount_layout(nullptr, layout), PDVKIT_AMOUNT_NOT_AN_AMOUNT);
  EXPECT_STREQ(layout, "");
  EXPECT_EQ(pdvkit_amount_layout("1,00", nullptr), PDVKIT_AMOUNT_NOT_AN_AMOUNT);
}

// The text may lie in the layout buffer it is read into.
TEST(AmountLayout, TextInsideTheLayout) {
  const Case cases[] = {
      {"1.234,56", 0, "000.000.000.001.234,56"},
      {"7.5", 0, "000.000.000.000.007,50"},
      {"12,345", PDVKIT_AMOUNT_TOO_MANY_DECIMALS, ""},
  };
  for (const Case &c : cases) {
    char buffer[kLayoutBytes];
    std::strcpy(buffer, c.input);
    EXPECT_EQ(pdvkit_amount_layout(buffer, buffer), c.refusal) << c.input;
    EXPECT_STREQ(buffer, c.layout) << c.input;
  }
}

TEST(AmountLayout, FeedsTheWords) {
  char layout[kLayoutBytes];
  ASSERT_EQ(pdvkit_amount_layout("1.234,56", layout), 0);
  EXPECT_STREQ(Extenso(layout),
               "UM MIL E DUZENTOS E TRINTA E QUATRO REAIS E CINQUENTA E SEIS CENTAVOS ");
  ASSERT_NE(pdvkit_amount_layout("1,234", layout), 0);
  EXPECT_STREQ(Extenso(layout), "") << "a refused text leaves a layout the words refuse too";
}

// What the layout of `text` must be, worked out another way: the accepted forms as patterns, the
// layout as the fifteen integer digits grouped by three. "" for a text to refuse.
std::string ModelLayout(const std::string &text) {
  static const std::regex plain("([0-9]*)(?:[,.]([0-9]+))?");
  static const std::regex grouped("([0-9]{1,3}(?:\\.[0-9]{3})+),([0-9]+)");
  std::smatch match;
  std::string integer, decimals;
  if (std::regex_match(text, match, grouped)) {
    for (char c : match[1].str()) {
      if (c != '.') integer.push_back(c);
    }
    decimals = match[2];
  } else if (std::regex_match(text, match, plain) && !text.empty()) {
    integer = match[1];
    decimals = match[2];
  } else {
    return "";
  }
  integer.erase(0, integer.find_first_not_of('0') == std::string::npos
                       ? integer.size()
                       : integer.find_first_not_of('0'));
  if (integer.size() > 15 || decimals.size() > 2) return "";
  integer.insert(0, 15 - integer.size(), '0');
  decimals.append(2 - decimals.size(), '0');
  std::string layout;
  for (std::size_t i = 0; i < 15; i += 3) {
    layout += integer.substr(i, 3);
    layout += i == 12 ? "," : ".";
  }
  return layout + decimals;
}

// A text that is often an amount and often nearly one: groups of digits joined by "." or ",", a
// few decimals, now and then any other byte.
std::string RandomText(std::mt19937 &random) {
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<int> digit('0', '9');
  std::uniform_int_distribution<int> any_byte(1, 255);
  std::string text;
  if (percent(random) < 30) {
    const int length = std::uniform_int_distribution<int>(0, 30)(random);
    const char alphabet[] = "0123456789000,.";
    for (int i = 0; i < length; ++i) {
      text.push_back(percent(random) < 5 ? static_cast<char>(any_byte(random))
                                         : alphabet[percent(random) % (sizeof alphabet - 1)]);
    }
    return text;
  }
  const int groups = std::uniform_int_distribution<int>(1, 7)(random);
  for (int g = 0; g < groups; ++g) {
    if (g > 0) text.push_back(percent(random) < 90 ? '.' : ',');
    const int size = percent(random) < 80 ? 3 : std::uniform_int_distribution<int>(0, 5)(random);
    for (int i = 0; i < size; ++i) text.push_back(static_cast<char>(digit(random)));
  }
  if (percent(random) < 70) {
    text.push_back(percent(random) < 70 ? ',' : '.');
    const int decimals = std::uniform_int_distribution<int>(0, 3)(random);
    for (int i = 0; i < decimals; ++i) text.push_back(static_cast<char>(digit(random)));
  }
  if (!text.empty() && percent(random) < 5) {
    text[static_cast<std::size_t>(percent(random)) % text.size()] =
        static_cast<char>(any_byte(random));
  }
  return text;
}

// For every text: either 22 characters and a terminator that the words take, or refused with ""
// left in the layout; never a byte written past the 23 of the layout; and the same answer as the
// model.
TEST(AmountLayout, PropertyAlwaysALayoutOrRefused) {
  std::mt19937 random(2406);
  int accepted = 0, refused = 0;
  for (int round = 0; round < 100000; ++round) {
    const std::string text = RandomText(random);
    const Result result = Lay(text);
    ASSERT_FALSE(result.wrote_past_the_layout) << "input \"" << text << "\"";
    const std::string expected = ModelLayout(text);
    if (result.refusal == 0) {
      ++accepted;
      ASSERT_EQ(result.layout.size(), 22u) << "input \"" << text << "\"";
      ASSERT_STRNE(Extenso(result.layout.c_str()), "") << "input \"" << text << "\"";
    } else {
      ++refused;
      ASSERT_EQ(result.layout, "") << "input \"" << text << "\"";
    }
    ASSERT_EQ(result.layout, expected) << "input \"" << text << "\"";
  }
  // Both sides of the rule were reached often enough to mean something.
  EXPECT_GT(accepted, 10000);
  EXPECT_GT(refused, 10000);
}

}  // namespace
