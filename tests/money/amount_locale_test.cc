// Amount editing gives the same results whatever locale the host has set: Brazilian hosts call
// setlocale(LC_ALL, "") and get "," as the decimal separator of the C library's conversions.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pdvkit/money.h"

namespace {

// The Brazilian locale by its glibc name and by its Windows C runtime name.
const char *const kBrazilianLocales[] = {"pt_BR.UTF-8", "pt_BR.utf8", "Portuguese_Brazil.1252"};

struct Outcome {
  int result;
  std::string output;
  bool operator==(const Outcome &other) const {
    return result == other.result && output == other.output;
  }
};

struct EditCase {
  const char *text;
  int integer_width;
  int decimal_width;
};

struct RangeCase {
  const char *text;
  int decimal_width;
  double low;
  double high;
  int expected;
};

// Texts whose reading would change with a "," decimal separator: in the integer part ("1,9"
// before a "." separator) and in the verbatim decimal part that the range test reads back.
const EditCase kEditCases[] = {
    {"1,9.5", 13, 2}, {"1,234.56", 13, 2}, {"0,6.", 13, 2},  {"12,5", 13, 2},
    {"5.2.5", 3, 3},  {"1,2,5", 12, 3},    {"-0,9.1", 5, 1}, {" 7,5e1.", 6, 0},
};

const RangeCase kRangeCases[] = {
    {"1,9.5", 2, 150, 150, 1},    // the integer part "1,9" counts as 1
    {"5.2.5", 3, 52.5, 52.5, 1},  // the edited amount "0000000000052.5" reads as 52.5
    {"1,2,5", 3, 12, 12, 1},      // the edited amount "0000000000012,5" reads as 12
    {"12,34", 2, 1234, 1234, 1},
};

Outcome Edit(const EditCase &c) {
  char output[32] = {};
  int result = EditValor(output, c.text, c.integer_width, c.decimal_width);
  return {result, result ? output : ""};
}

class BrazilianLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = std::setlocale(LC_ALL, nullptr);
    for (const EditCase &c : kEditCases) in_c_locale_.push_back(Edit(c));
    for (const char *name : kBrazilianLocales) {
      if (std::setlocale(LC_ALL, name) != nullptr) break;
    }
    if (std::strcmp(std::setlocale(LC_ALL, nullptr), saved_.c_str()) == 0) {
      FAIL() << "cannot set a Brazilian locale (pt_BR.UTF-8); generate it: enable it in "
                "/etc/locale.gen and run locale-gen";
    }
    locale_ = std::setlocale(LC_ALL, nullptr);
    ASSERT_STREQ(std::localeconv()->decimal_point, ",")
        << locale_ << " does not use \",\" as its decimal separator";
    // The test only means something if the C library's own conversion does move with the locale.
    ASSERT_EQ(std::strtod("1,9", nullptr), 1.9);
  }
  void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }

  std::string saved_;
  std::string locale_;
  std::vector<Outcome> in_c_locale_;
};

TEST_F(BrazilianLocale, EditValorGivesTheCLocaleResults) {
  char output[32];
  ASSERT_EQ(EditValor(output, "1,9.5", 13, 2), 1);
  EXPECT_STREQ(output, "000000000000150");
  for (std::size_t i = 0; i < sizeof kEditCases / sizeof kEditCases[0]; ++i) {
    const EditCase &c = kEditCases[i];
    Outcome now = Edit(c);
    EXPECT_TRUE(now == in_c_locale_[i])
        << "text \"" << c.text << "\", I " << c.integer_width << ", D " << c.decimal_width
        << ": C locale gave " << in_c_locale_[i].result << " \"" << in_c_locale_[i].output << "\", "
        << locale_ << " gives " << now.result << " \"" << now.output << "\"";
  }
}

TEST_F(BrazilianLocale, TstValorGivesTheCLocaleResults) {
  for (const RangeCase &c : kRangeCases) {
    EXPECT_EQ(TstValor(c.text, c.decimal_width, c.low, c.high), c.expected)
        << "text \"" << c.text << "\", D " << c.decimal_width << ", bounds " << c.low << " to "
        << c.high;
  }
}

TEST(CLocale, RangeCasesHoldThereToo) {
  ASSERT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
  for (const RangeCase &c : kRangeCases) {
    EXPECT_EQ(TstValor(c.text, c.decimal_width, c.low, c.high), c.expected)
        << "text \"" << c.text << "\", D " << c.decimal_width;
  }
}

}  // namespace
