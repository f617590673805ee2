#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "pdvkit/taxpayer.h"
#include "util/check_digit.h"

namespace {

struct Case {
  std::string text;
  int expected;
};

// The text goes into a heap buffer of exactly its length plus the terminator, so ASan sees any
// read past the terminator.
int call(int (*routine)(const char *), const std::string &text) {
  char *exact = new char[text.size() + 1];
  std::memcpy(exact, text.c_str(), text.size() + 1);
  int result = routine(exact);
  delete[] exact;
  return result;
}

TEST(ChkCpf, Examples) {
  const Case cases[] = {
      {"12345678909", 0},
      {"12345678900", 1},
      {"12345678919", 1},
      {"98765432100", 0},
      {"98765432101", 1},
      {"00000000000", 0},
      {"11111111111", 0},
      {"123456789091", 0},
      {"123.456.789-09", 1},
      // Shorter than 11 characters: invalid, nothing read past the terminator.
      {"", 1},
      {"1234567890", 1},
      {"123456789", 1},
      {"0000000000", 1},
  };
  for (const Case &c : cases) EXPECT_EQ(call(chk_cpf, c.text), c.expected) << c.text;
}

// The CPF check as the library made it before its single pass, kept as the reference: the length
// first, then each check digit's sum over the characters to its left.
int reference_check_digit(const char *text, int position) {
  if (std::strlen(text) < static_cast<size_t>(position)) return 1;
  int sum = 0;
  int weight = 2;
  for (int i = position - 2; i >= 0; --i) {
    sum += weight * (static_cast<signed char>(text[i]) - '0');
    if (++weight > 11) weight = 2;
  }
  int d = 11 - sum % 11;
  if (d > 9) d = 0;
  return text[position - 1] == '0' + d ? 0 : 1;
}

int reference_chk_cpf(const char *text) {
  if (reference_check_digit(text, 10) == 1) return 1;
  return reference_check_digit(text, 11);
}

// Any text of 0 to 14 characters gives what the reference gives. The texts are mostly digits and
// often carry right check digits (made by the reference itself), so that every branch is taken;
// the rest are any bytes, those above 0x7F and the terminator's neighbours included.
TEST(ChkCpf, AgreesWithTheReferenceOnRandomTexts) {
  std::mt19937 random(2511);
  int valid = 0;
  for (int n = 0; n < 200000; ++n) {
    const size_t length = random() % 15;
    std::string text(length, '0');
    const bool digits = random() % 4 != 0;
    for (char &c : text) {
      c = digits ? static_cast<char>('0' + random() % 10) : static_cast<char>(1 + random() % 255);
    }
    // Put right check digits in place, one or both, for half of the texts.
    for (int position = 10; position <= 11 && random() % 2 == 0; ++position) {
      if (length < static_cast<size_t>(position)) break;
      for (char d = '0'; d <= '9'; ++d) {
        text[position - 1] = d;
        if (reference_check_digit(text.c_str(), position) == 0) break;
      }
    }
    const int expected = reference_chk_cpf(text.c_str());
    valid += expected == 0 ? 1 : 0;
    ASSERT_EQ(call(chk_cpf, text), expected) << testing::PrintToString(text);
  }
  EXPECT_GT(valid, 1000);  // the valid branch was taken, not only the refusals
}

// Every prefix of a valid CPF (the ten-character one has its first check digit right, so the
// routine reaches the terminator where the second one would be) sits in a buffer of exactly its
// length and terminator: ASan reports any read beyond it.
TEST(ChkCpf, AShortTextIsNotReadPastItsTerminator) {
  const std::string valid = "12345678909";
  for (size_t length = 0; length < valid.size(); ++length) {
    EXPECT_EQ(call(chk_cpf, valid.substr(0, length)), 1) << length;
  }
  EXPECT_EQ(call(chk_cpf, valid), 0);
}

// The characters after the number are not looked at: a number at the end of a buffer, with no
// terminator after it, is checked without a read beyond it (ASan reports one).
TEST(TaxpayerChecks, ReadNoFurtherThanTheNumber) {
  const struct {
    int (*routine)(const char *);
    const char *number;
    int expected;
  } cases[] = {
      {chk_cpf, "12345678909", 0},
      {chk_cpf, "12345678900", 1},
      {chk_cgc, "11222333000181", 0},
      {chk_cgc, "11222333000180", 1},
  };
  for (const auto &c : cases) {
    const size_t length = std::strlen(c.number);
    char *unterminated = new char[length];
    std::memcpy(unterminated, c.number, length);
    EXPECT_EQ(c.routine(unterminated), c.expected) << c.number;
    delete[] unterminated;
  }
}

TEST(ChkCgc, Examples) {
  const Case cases[] = {
      {"11222333000181", 0},
      {"11222333000180", 1},
      {"11222333000191", 1},
      {"11222333000190", 1},  // the first check digit wrong, the second right for it
      {"00000000000000", 0},
      {"11.222.333/0001-81", 1},
      // Letters enter the sums with their code minus "0" (A is 17).
      {"12ABC34501DE35", 0},
      {"12ABC34501DE36", 1},
      // Shorter than 14 characters: invalid, nothing read past the terminator.
      {"", 1},
      {"1122233300018", 1},
      {"000000000000", 1},
  };
  for (const Case &c : cases) EXPECT_EQ(call(chk_cgc, c.text), c.expected) << c.text;
}

TEST(ChkDv, SignedCharactersAndNegativeSums) {
  // 0xE3 as a signed character is -29: a negative sum leaves a negative remainder and the
  // expected digit is "0".
  EXPECT_EQ(pdvkit::chk_dv("\xE3"
                           "0",
                           2, 11),
            0);
  EXPECT_EQ(pdvkit::chk_dv("\xE3"
                           "1",
                           2, 11),
            1);
  // "1" then weight 2: sum 2, remainder 2, digit 9.
  EXPECT_EQ(pdvkit::chk_dv("19", 2, 11), 0);
  // Position past the end or below 1: invalid.
  EXPECT_EQ(pdvkit::chk_dv("19", 3, 11), 1);
  EXPECT_EQ(pdvkit::chk_dv("19", 0, 11), 1);
}

// Numbers of digits only, among the characters people type between them, which both checks read
// alike.
const Case kNumericCases[] = {
    {"123.456.789-09", 0},
    {"123.456.789-00", 1},
    {"987.654.321-00", 0},
    {"11.222.333/0001-81", 0},
    {"11.222.333/0001-82", 1},
    {"11.222.333/0001-90", 1},
    {"00.000.000/0000-00", 0},
    {"1 2 3 4 5 6 7 8 9 0 9", 0},
    {"\xE3"
     "12345678909",
     0},
    {"", 1},
    {"123", 1},
    {"123456789012", 1},
};

TEST(ErroCNPJCPF, Examples) {
  const Case cases[] = {
      {"1234567890", 1},
      {"a1b2c3d4e5f6g7h8i9j0k9", 0},
      {"12345678909 ", 0},
      {"12.ABC.345/01DE-35", 1},  // letters dropped: 9 digits
      {std::string(63, '0'), 1},
      {std::string(64, '0'), 1},
      {std::string(1000, '1') + "12345678909", 1},
  };
  for (const Case &c : kNumericCases) EXPECT_EQ(call(ErroCNPJCPF, c.text), c.expected) << c.text;
  for (const Case &c : cases) EXPECT_EQ(call(ErroCNPJCPF, c.text), c.expected) << c.text;
}

TEST(ErroCNPJCPFAlfa, Examples) {
  const Case cases[] = {
      {"12.ABC.345/01DE-35", 0},
      {"12.ABC.345/01DE-36", 1},
      {"12.abc.345/01de-35", 0},
      {"12aBc34501dE35", 0},
      {"12ABC34501DE35", 0},
      // Letters count as characters here: what ErroCNPJCPF reads as a CPF among letters is not
      // one here.
      {"a1b2c3d4e5f6g7h8i9j0k9", 1},
      // Eleven characters with a letter are no CPF; fourteen whose check places hold letters are
      // no CNPJ.
      {"1234567890A", 1},
      {"12345678A58", 1},  // whose check digits come out right with the letter's code
      {"00000000000000", 0},
      {"000000000000A0", 1},
      {"0000000000000A", 1},
      {std::string(64, 'A'), 1},
      // The printed forms with other separators, and the lengths of those forms with the kept
      // characters in other places.
      {"12 ABC 345 01DE 35", 0},
      {"12\xE3"
       "abc_345@01de\xFF"
       "35",
       0},
      {"12ABC.345./01DE-35", 0},
      {"12.ABC.345/01DE-3.", 1},
      {"12.ABC.345/01DE535", 1},
      {"12345678909", 0},
      {"12345678919", 1},
      {"123 456 789 09", 0},
      {"123456.789-09.", 0},
      {"123.4A6.789-09", 1},
      {"123.456.789-0A", 1},
      {"12.345.678-909", 0},
  };
  for (const Case &c : kNumericCases) {
    EXPECT_EQ(call(ErroCNPJCPFAlfa, c.text), c.expected) << c.text;
  }
  for (const Case &c : cases) EXPECT_EQ(call(ErroCNPJCPFAlfa, c.text), c.expected) << c.text;
}

}  // namespace
