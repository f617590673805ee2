// Amount editing and range test: the operator's text edited into fixed-width digits.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "pdvkit/money.h"

namespace {

constexpr char kUntouched[] = "untouched";
constexpr char kSentinel = '#';

struct EditCase {
  const char *text;
  int integer_width;  // int, so that a width of 258 reaches the routine as its low 8 bits
  int decimal_width;
  const char *expected;  // kUntouched when the text is refused
};

// Edits into a sentinel-filled buffer and checks that the routine wrote exactly the edited amount
// and its terminator, or nothing at all when it refused.
void CheckEdit(const EditCase &c) {
  char output[64];
  std::memset(output, kSentinel, sizeof output);
  const bool refused = c.expected == kUntouched;
  const std::string where = std::string("text \"") + c.text + "\", I " +
                            std::to_string(c.integer_width) + ", D " +
                            std::to_string(c.decimal_width);
  int result = EditValor(output, c.text, c.integer_width, c.decimal_width);
  ASSERT_EQ(result, refused ? 0 : 1) << where;
  if (refused) {
    for (char b : output) ASSERT_EQ(b, kSentinel) << where << ": written although refused";
    return;
  }
  EXPECT_STREQ(output, c.expected) << where;
  std::size_t length = std::strlen(c.expected);
  for (std::size_t i = length + 1; i < sizeof output; ++i) {
    ASSERT_EQ(output[i], kSentinel) << where << ": written past the terminator";
  }
}

// The same row with the output in the text's own buffer, at the text, before it and after it: the
// result is the one a copy of the text gives, and nothing else in the buffer changes.
void CheckEditInPlace(const EditCase &c) {
  constexpr std::size_t kTextAt = 24;
  const std::size_t text_length = std::strlen(c.text);
  if (text_length > 30) return;
  for (int shift = -6; shift <= 6; ++shift) {
    std::string buffer(80, kSentinel);
    buffer.replace(kTextAt, text_length + 1, c.text, text_length + 1);
    std::string expected = buffer;
    const std::size_t output_at = kTextAt + static_cast<std::size_t>(shift);
    if (c.expected != kUntouched) {
      expected.replace(output_at, std::strlen(c.expected) + 1, c.expected,
                       std::strlen(c.expected) + 1);
    }
    const int result =
        EditValor(&buffer[output_at], &buffer[kTextAt], c.integer_width, c.decimal_width);
    EXPECT_EQ(result, c.expected == kUntouched ? 0 : 1) << c.text << " output shifted " << shift;
    ASSERT_EQ(buffer, expected) << "text \"" << c.text << "\", I " << c.integer_width << ", D "
                                << c.decimal_width << ", output shifted " << shift;
  }
}

TEST(EditValor, Examples) {
  const EditCase cases[] = {
      {"12,34", 13, 2, "000000000001234"},
      {"12.34", 13, 2, "000000000001234"},
      {"12", 13, 2, "000000000001200"},
      {"12,3", 13, 2, "000000000001230"},
      {"0012,30", 13, 2, "000000000001230"},
      {",5", 13, 2, "000000000000050"},
      {"", 13, 2, "000000000000000"},
      {"1234567890123,45", 13, 2, "123456789012345"},
      {"12345678901234,5", 13, 2, kUntouched},
      {"12,345", 13, 2, kUntouched},
      {"12,34", 14, 2, kUntouched},
      {"1.234,56", 13, 2, kUntouched},
      {"1,234.56", 13, 2, "000000000000156"},
      {" 12,5", 13, 2, "000000000001250"},
      {"abc", 13, 2, "000000000000000"},
      {"12,3a", 13, 2, "00000000000123a"},
      {"-5,00", 13, 2, "-00000000000500"},
      {"5.2.5", 3, 3, "0052.5"},
      {"5,25", 3, 3, "005250"},
      {"7", 5, 0, "00007"},
      {"7,", 5, 2, "0000700"},
      {"7,5", 5, 0, kUntouched},
      {"99", 2, 0, "99"},
      {"100", 2, 0, kUntouched},
      {",34", 0, 2, "034"},
      {"12,34", 13, 258, "000000000001234"},
      {"12,34", 269, 2, "000000000001234"},
      // Blanks and a sign count towards the integer width but print as the number.
      {"\t\n12", 5, 0, "00012"},
      {"+12", 5, 0, "00012"},
      {"  -7", 4, 1, "-0070"},
      {"-", 3, 0, "000"},
      {"-0", 3, 0, "-00"},
      {"", 0, 0, "0"},
      {"", 15, 0, "000000000000000"},
      {",", 0, 15, "0000000000000000"},
      {"999999999999999", 15, 0, "999999999999999"},
      // Exponents convert like any decimal text, and round as printing with no decimals does.
      {"1e2", 5, 0, "00100"},
      {"-1E2", 5, 0, "-0100"},
      {"1e14", 15, 0, "100000000000000"},
      {"5e-1", 5, 0, "00000"},
      {"15e-1", 5, 0, "00002"},
      {"25e-1", 5, 0, "00002"},
      {"1e-400", 6, 0, "000000"},
      {"1e", 5, 0, "00001"},
      {"1e+", 5, 0, "00001"},
      // Hexadecimal is not decimal text: it stops at the "x".
      {"0x1A", 5, 0, "00000"},
      // Amounts as operators type them, digits and a separator, around the limits of their
      // lengths: no decimal part, a short one, a full one, D of 7 and of 8, nine digits and ten,
      // texts of four bytes or more with their terminator, edited amounts of 8 bytes and of 7.
      {"1234,56", 13, 2, "000000000123456"},
      {"1234.56", 13, 2, "000000000123456"},
      {"1234,5", 13, 2, "000000000123450"},
      {"1234,", 13, 2, "000000000123400"},
      {"1234", 13, 2, "000000000123400"},
      {"1,2", 5, 2, "0000120"},
      {"12,3", 5, 2, "0001230"},
      {"123,4", 3, 4, "1234000"},
      {"1234567,1234567", 7, 7, "12345671234567"},
      {"1,1234567", 1, 7, "11234567"},
      {"1,12345678", 1, 8, "112345678"},
      {"123456789,12", 9, 2, "12345678912"},
      {"1234567890,1", 12, 1, "0012345678901"},
      {"123456789,1", 8, 2, kUntouched},
      {"1234,567", 13, 2, kUntouched},
      {"12,3", 4, 2, "001230"},
      {"12,5.1", 6, 3, "000012100"},
      {"12.5,1", 6, 3, "0000125,1"},
      {"12,5a", 13, 2, "00000000000125a"},
      {"12,.", 6, 2, "00001200"},
      {"007,50", 13, 2, "000000000000750"},
  };
  for (const EditCase &c : cases) {
    CheckEdit(c);
    CheckEditInPlace(c);
  }
}

TEST(EditValor, RefusesWhatCannotBePrintedInTheWidth) {
  const EditCase cases[] = {
      {"1e300", 13, 2, kUntouched},  {"1e400", 13, 2, kUntouched},
      {"-1e300", 13, 2, kUntouched}, {"inf", 13, 2, kUntouched},
      {"-inf", 13, 2, kUntouched},   {"INFINITY", 13, 2, kUntouched},
      {"nan", 13, 2, kUntouched},    {"NaN(1)", 13, 2, kUntouched},
      {"1e9", 5, 0, kUntouched},     {"1e5", 5, 0, kUntouched},
      {"1e15", 15, 0, kUntouched},   {"-1e14", 15, 0, kUntouched},
      {"1e1", 1, 0, kUntouched},     {"1e99999999999999", 15, 0, kUntouched},
      {"1e0", 3, 0, "001"},          {"9e-1", 4, 0, "0001"},
      {"95e-1", 5, 0, "00010"},
  };
  for (const EditCase &c : cases) CheckEdit(c);
}

TEST(EditValor, RefusesTextLongerThanTheWorkingParts) {
  const std::string long_integer(300, '1');
  const std::string long_decimals = "1," + std::string(300, '5');
  const std::string long_both = std::string(20, '2') + "." + std::string(20, '3');
  for (const std::string &text : {long_integer, long_decimals, long_both}) {
    CheckEdit({text.c_str(), 15, 0, kUntouched});
    CheckEdit({text.c_str(), 0, 15, kUntouched});
    CheckEdit({text.c_str(), 7, 8, kUntouched});
  }
}

TEST(EditValor, AcceptedAmountsHaveExactlyTheWidth) {
  // Whatever the text, an accepted amount is I + D characters (D + 1 when I is 0).
  const char *texts[] = {"",    "0", "-9", "12,5", " 1.2", "1e1", "-1e1", "9e-9",
                         "x,y", ".", ",,", "7.7.", "-",    "+",   "0e0",  "123456"};
  for (const char *text : texts) {
    for (int width = 0; width <= 15; ++width) {
      for (int decimals = 0; width + decimals <= 15; ++decimals) {
        char output[32];
        std::memset(output, kSentinel, sizeof output);
        if (EditValor(output, text, width, decimals) == 0) continue;
        std::size_t expected = static_cast<std::size_t>((width > 0 ? width : 1) + decimals);
        ASSERT_EQ(std::strlen(output), expected)
            << "text \"" << text << "\", I " << width << ", D " << decimals << ": " << output;
      }
    }
  }
}

// The C library's own conversion and printing in the "C" locale, which the routines follow:
// strtod for the integer part, "%0*.0f%s" for the edited amount.
int ReferenceEdit(char *output, std::size_t size, const char *text, int width, int decimals) {
  if (width + decimals > 15) return 0;
  const char *separator = std::strchr(text, '.');
  if (separator == nullptr) separator = std::strchr(text, ',');
  std::string integer_part = separator ? std::string(text, separator) : std::string(text);
  std::string decimal_part = separator ? std::string(separator + 1) : std::string();
  if (integer_part.size() > static_cast<std::size_t>(width)) return 0;
  if (decimal_part.size() > static_cast<std::size_t>(decimals)) return 0;
  decimal_part.resize(static_cast<std::size_t>(decimals), '0');
  // Text without digits is 0 (one C runtime answers -0 for a lone "-").
  char *end = nullptr;
  double value = std::strtod(integer_part.c_str(), &end);
  if (end == integer_part.c_str()) value = 0.0;
  if (!std::isfinite(value)) return 0;
  int n = std::snprintf(output, size, "%0*.0f%s", width, value, decimal_part.c_str());
  if (n != (width > 0 ? width : 1) + decimals) return 0;
  return 1;
}

TEST(EditValor, MatchesTheCLibraryInTheCLocale) {
  ASSERT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
  std::mt19937 random(1222);
  const char alphabet[] = "0123456789000999 +-eE.,a";
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    std::size_t length = random() % 12;
    for (std::size_t k = 0; k < length; ++k) text += alphabet[random() % (sizeof alphabet - 1)];
    int width = static_cast<int>(random() % 16);
    int decimals = static_cast<int>(random() % static_cast<unsigned>(16 - width));
    char expected[400], actual[32];
    int expected_result = ReferenceEdit(expected, sizeof expected, text.c_str(), width, decimals);
    int result = EditValor(actual, text.c_str(), width, decimals);
    ASSERT_EQ(result, expected_result)
        << "text \"" << text << "\", I " << width << ", D " << decimals;
    if (result == 0) continue;
    ASSERT_STREQ(actual, expected) << "text \"" << text << "\", I " << width << ", D " << decimals;
    // The range test reads the edited amount back as strtod does.
    if (width + decimals == 15) {
      double value = std::strtod(expected, nullptr);
      ASSERT_EQ(TstValor(text.c_str(), decimals, value, value), 1) << "text \"" << text << "\"";
      ASSERT_EQ(TstValor(text.c_str(), decimals, std::nextafter(value, 1e300), 1e300), 0)
          << "text \"" << text << "\"";
    }
  }
}

TEST(TstValor, Examples) {
  struct Case {
    const char *text;
    int decimals;
    double low;
    double high;
    int expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"12,34", 2, 100, 5000, 1},
      {"12,34", 2, 1234, 1234, 1},
      {"12,34", 2, 1235, 5000, 0},
      {"50,00", 2, 1, 5000, 1},
      {"50,01", 2, 1, 5000, 0},
      {"12,5", 2, 1250, 1250, 1},
      {"1,234", 2, 0, 1000000000, 0},
      {"1,234", 3, 0, 1000000000, 1},
      {"0,00", 2, 1, 100, 0},
      {"", 2, 0, 0, 1},
      {"12", 0, 12, 12, 1},
      {"9999999999999,99", 2, 0, 1e15, 1},
      {"99999999999999", 2, 0, 1e16, 0},
      {"12,5", 16, 0, 1e20, 0},
      {"abc", 2, 0, 10, 1},
      {"-5,00", 2, -500, -500, 1},
      // The decimal part is taken verbatim, and the edited amount read as decimal text: a "."
      // there continues the number, a "," ends it.
      {"5.2.5", 3, 52.5, 52.5, 1},
      {"1,2,5", 3, 12, 12, 1},
      {"1,e999", 4, 0, 1e300, 0},
      // Fifteen decimals: "0" and the fifteen digits, the amount scaled by 10 to the 15th.
      {",123456789012345", 15, 123456789012345, 123456789012345, 1},
      {",123456789012345", 15, 0, 123456789012344, 0},
      {"", 15, 0, 0, 1},
      {"1", 15, 0, 1e20, 0},
      {"12,34", 258, 1234, 1234, 1},
      // A NaN bound lets nothing through.
      {"12,34", 2, nan, 5000, 0},
      {"12,34", 2, 0, nan, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(TstValor(c.text, c.decimals, c.low, c.high), c.expected)
        << "text \"" << c.text << "\", D " << c.decimals << ", bounds " << c.low << " to "
        << c.high;
  }
}

TEST(OutOfRange, Examples) {
  struct Case {
    double value, low, high;
    int expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {5, 1, 10, 0},    {1, 1, 10, 0},  {10, 1, 10, 0},   {0.5, 1, 10, 1},
      {10.5, 1, 10, 1}, {5, 10, 1, 1},  {-1, -2, 0, 0},   {nan, 1, 10, 1},
      {5, nan, 10, 1},  {5, 1, nan, 1}, {inf, 1, inf, 0}, {-inf, 1, 10, 1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(OutOfRange(c.value, c.low, c.high), c.expected)
        << "value " << c.value << ", bounds " << c.low << " to " << c.high;
  }
}

}  // namespace
