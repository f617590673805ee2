#include <gtest/gtest.h>

#include <cstring>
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

TEST(ChkCgc, Examples) {
  const Case cases[] = {
      {"11222333000181", 0},
      {"11222333000180", 1},
      {"11222333000191", 1},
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

TEST(ErroCNPJCPF, Examples) {
  const Case cases[] = {
      {"123.456.789-09", 0},
      {"123.456.789-00", 1},
      {"987.654.321-00", 0},
      {"11.222.333/0001-81", 0},
      {"11.222.333/0001-82", 1},
      {"00.000.000/0000-00", 0},
      {"", 1},
      {"123", 1},
      {"1234567890", 1},
      {"123456789012", 1},
      {"a1b2c3d4e5f6g7h8i9j0k9", 0},
      {"1 2 3 4 5 6 7 8 9 0 9", 0},
      {"12345678909 ", 0},
      {"\xE3"
       "12345678909",
       0},
      {"12.ABC.345/01DE-35", 1},  // letters dropped: 9 digits
      {std::string(63, '0'), 1},
      {std::string(64, '0'), 1},
      {std::string(1000, '1') + "12345678909", 1},
  };
  for (const Case &c : cases) EXPECT_EQ(call(ErroCNPJCPF, c.text), c.expected) << c.text;
}

TEST(ErroCNPJCPFAlfa, Examples) {
  const Case cases[] = {
      {"12.ABC.345/01DE-35", 0},
      {"12.ABC.345/01DE-36", 1},
      {"12.abc.345/01de-35", 0},
      {"12aBc34501dE35", 0},
      {"12ABC34501DE35", 0},
      // The numeric numbers behave as with ErroCNPJCPF.
      {"123.456.789-09", 0},
      {"123.456.789-00", 1},
      {"987.654.321-00", 0},
      {"11.222.333/0001-81", 0},
      {"11.222.333/0001-82", 1},
      {"00.000.000/0000-00", 0},
      {"1 2 3 4 5 6 7 8 9 0 9", 0},
      {"\xE3"
       "12345678909",
       0},
      {"", 1},
      {"123", 1},
      {"123456789012", 1},
      // Letters count as characters here: what ErroCNPJCPF reads as a CPF among letters is not
      // one here.
      {"a1b2c3d4e5f6g7h8i9j0k9", 1},
      // Eleven characters with a letter are no CPF; fourteen whose check places hold letters are
      // no CNPJ.
      {"1234567890A", 1},
      {"00000000000000", 0},
      {"000000000000A0", 1},
      {"0000000000000A", 1},
      {std::string(64, 'A'), 1},
  };
  for (const Case &c : cases) EXPECT_EQ(call(ErroCNPJCPFAlfa, c.text), c.expected) << c.text;
}

}  // namespace
