// Display masks: the amount layout for the words, and thousands dots for the screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "pdvkit/money.h"

namespace {

// A heap copy of exactly the text's size: the address sanitizer then catches any read past it.
std::vector<char> Exact(const std::string &text) {
  // The range runs one past `size()`, so the terminator is part of the block. The characters are
  // writable, which is why the tests can check afterwards that the caller's text did not change.
  return std::vector<char>(text.c_str(), text.c_str() + text.size() + 1);
}

struct Case {
  const char *input;
  const char *expected;
};

// The characters before the first comma are right-aligned in 15 places filled with zeros, with a
// dot after every third place. The fraction is cut or zero-filled to two characters, never
// rounded: "1234,567" ends in ",56". Nothing is checked for being a digit, so the dot in
// "1.234,56" takes up a place of its own and gives "01..234".
TEST(FormatValor, Examples) {
  const Case cases[] = {
      {"1234,56", "000.000.000.001.234,56"},
      {"1234", "000.000.000.001.234,00"},
      {"1234,5", "000.000.000.001.234,50"},
      {"1234,567", "000.000.000.001.234,56"},
      {"1234,", "000.000.000.001.234,00"},
      {"1000000,00", "000.000.001.000.000,00"},
      {"100", "000.000.000.000.100,00"},
      {"0,5", "000.000.000.000.000,50"},
      {",56", "000.000.000.000.000,56"},
      {"", "000.000.000.000.000,00"},
      {"0", "000.000.000.000.000,00"},
      {",", "000.000.000.000.000,00"},
      {"123456789012345,99", "123.456.789.012.345,99"},
      {"1.234,56", "000.000.000.01..234,56"},
      {"12a,b", "000.000.000.000.12a,b0"},
      {"1,2,3", "000.000.000.000.001,2,"},
  };
  for (const Case &c : cases) {
    std::vector<char> input = Exact(c.input);
    EXPECT_STREQ(FormatValor(input.data()), c.expected) << "input \"" << c.input << "\"";
    EXPECT_STREQ(input.data(), c.input) << "the caller's text changed";
  }
}

// The limit counts characters, not value: "0000000000000001" is only one, but its 16 characters
// are refused with an empty text.
TEST(FormatValor, RefusesAnIntegerPartLongerThanFifteen) {
  // `cases` holds only a pointer into this string, so it has to be a named object that outlives
  // the loop.
  const std::string nines(300, '9');
  const Case cases[] = {
      {"123456789012345", "123.456.789.012.345,00"},
      {"1234567890123456", ""},
      {"1234567890123456,78", ""},
      {"0000000000000001", ""},
      {nines.c_str(), ""},
  };
  for (const Case &c : cases) {
    std::vector<char> input = Exact(c.input);
    EXPECT_STREQ(FormatValor(input.data()), c.expected) << "input \"" << c.input << "\"";
  }
  // A refused layout is refused by the words as well, instead of reading as some other amount.
  EXPECT_STREQ(Extenso(FormatValor("1234567890123456,78")), "");
}

// The layout goes straight from one result buffer into the other function: "1234567,89" becomes
// "000.000.001.234.567,89", which Extenso then reads group by group.
TEST(FormatValor, FeedsTheWords) {
  EXPECT_STREQ(Extenso(FormatValor("1234567,89")),
               "UM MILHAO E DUZENTOS E TRINTA E QUATRO MIL E QUINHENTOS E SESSENTA E SETE REAIS E "
               "OITENTA E NOVE CENTAVOS ");
  EXPECT_STREQ(Extenso(FormatValor("0,01")), "UM CENTAVO ");
}

// A text that lies in the result buffer itself, whole or from some offset on: the layout is the
// one a copy of that text gives.
TEST(FormatValor, TextInsideItsOwnResult) {
  const char *const texts[] = {"1234,56", "7", ",5", "123456789012345,67", "12a,b"};
  for (const char *text : texts) {
    // Needed only for the length, so that the loop covers every start position. The last offset,
    // equal to the size, points at the terminator and feeds an empty text.
    const std::string first = FormatValor(text);
    for (std::size_t offset = 0; offset <= first.size(); ++offset) {
      // Copied at once, because the next call overwrites the buffer that the pointer leads into.
      // For "1234,56", offset 16 gives "234,56", while offsets 0 to 3 leave more than 15
      // characters before the comma and are refused.
      const std::string copy = FormatValor(text) + offset;
      const std::string expected = FormatValor(copy.c_str());
      // The inner call lays the text out again, since computing `expected` replaced it; the outer
      // call then reads from the buffer it writes to.
      EXPECT_EQ(std::string(FormatValor(FormatValor(text) + offset)), expected)
          << text << " from offset " << offset;
    }
  }
}

// Leading zeros go, but one stays when nothing else precedes the comma ("000,00" gives "0,00").
// Dots are counted back from the first comma, and what follows it is kept as it is, neither cut
// nor filled. A text without a comma gives the constant mask.
TEST(Format, Examples) {
  const Case cases[] = {
      {"1234567,89", "1.234.567,89"},
      {"0012345,67", "12.345,67"},
      {"1234,5", "1.234,5"},
      {"123,45", "123,45"},
      {"1000000,00", "1.000.000,00"},
      {"1234567890,12", "1.234.567.890,12"},
      {"999999999999,99", "999.999.999.999,99"},
      {"000012,34", "12,34"},
      {"00,50", "0,50"},
      {"0,50", "0,50"},
      {"000,00", "0,00"},
      {",50", ",50"},
      {"1000,", "1.000,"},
      {"0012345,678", "12.345,678"},
      {"1,2,3", "1,2,3"},
      {"12345", "###.###.###,##"},
      {"", "###.###.###,##"},
      {"1.234,56", "1..234,56"},
  };
  for (const Case &c : cases) {
    std::vector<char> input = Exact(c.input);
    EXPECT_STREQ(Format(input.data()), c.expected) << "input \"" << c.input << "\"";
    EXPECT_STREQ(input.data(), c.input) << "the caller's text changed";
  }
}

// Both the text and its result must fit in 19 characters. "1234567890123,4" has 15 and gains four
// dots, exactly 19; one more decimal makes 20 and is refused.
TEST(Format, RefusesWhatDoesNotFitNineteenCharacters) {
  const std::string nines(300, '9');
  const Case cases[] = {
      // 19 characters in and out.
      {"1234567890123,4", "1.234.567.890.123,4"},
      {"000000000000000,123", "0,123"},
      // Text longer than 19 characters, even one that would shrink.
      {"0000000000000000001,5", ""},
      {"12345678901234567,89", ""},
      // 19 characters that would need more room once the dots are in.
      {"1234567890123,45", ""},
      {"0001234567890123,45", ""},
      {"123456789012345678,", ""},
      // No comma: the mask, whatever the length.
      {nines.c_str(), "###.###.###,##"},
  };
  for (const Case &c : cases) {
    std::vector<char> input = Exact(c.input);
    EXPECT_STREQ(Format(input.data()), c.expected) << "input \"" << c.input << "\"";
  }
}

TEST(Format, TextInsideItsOwnResult) {
  const char *const texts[] = {"0012345,67", "1234567890,12", "00,50", "1,2,3"};
  for (const char *text : texts) {
    const std::string first = Format(text);
    // Offset 0 already makes the result longer than its source: "12.345,67" is read as six
    // characters before the comma and becomes "12..345,67". Offsets beyond the comma leave none,
    // so they give the mask.
    for (std::size_t offset = 0; offset <= first.size(); ++offset) {
      const std::string copy = Format(text) + offset;
      const std::string expected = Format(copy.c_str());
      EXPECT_EQ(std::string(Format(Format(text) + offset)), expected)
          << text << " from offset " << offset;
    }
  }
}

TEST(Format, MaskIsOneConstantText) {
  const char *mask = Format("12345");
  // EXPECT_EQ on two `const char *` compares addresses, so this demands the same object and not
  // merely equal text.
  EXPECT_EQ(Format(""), mask);
  EXPECT_EQ(Format("1.234.567"), mask);
  const char *result = Format("1,00");
  EXPECT_NE(result, mask);
  EXPECT_STREQ(mask, "###.###.###,##") << "a formatted result changed the mask";
  EXPECT_EQ(Format("2,00"), result) << "the next call reuses the thread's result buffer";
}

TEST(Format, ResultsBelongToTheCallingThread) {
  const char *formatted = Format("1234567,89");
  // Taken after `formatted` and checked together with it below, so the two functions must not
  // share one result buffer.
  const char *layout = FormatValor("1234,56");
  std::thread other([] {
    for (int i = 0; i < 100; ++i) {
      Format("9999999,99");
      FormatValor("9999,99");
    }
  });
  // The join comes before the checks, so all of the other thread's calls have finished by the time
  // this thread's texts are read again.
  other.join();
  EXPECT_STREQ(formatted, "1.234.567,89");
  EXPECT_STREQ(layout, "000.000.000.001.234,56");
}

}  // namespace
