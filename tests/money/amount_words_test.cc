// Amount in words: the receipt examples, every three-digit group, and refused layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "money/amount_words.h"
#include "pdvkit/money.h"

namespace {

// Copies a text into a heap block of exactly its size, so that a read past the terminator is
// caught by the address sanitizer.
std::vector<char> Exact(const std::string &text) {
  return std::vector<char>(text.c_str(), text.c_str() + text.size() + 1);
}

// Layout of an amount given in centavos, built independently of FormatValor.
std::string LayoutOf(std::uint64_t centavos) {
  // The amount must stay below 10^17 centavos, since the layout has 15 places for whole reais.
  // 123456 centavos split into 1234 and 56 and give "000.000.000.001.234,56".
  std::uint64_t reais = centavos / 100;
  char digits[24];
  std::snprintf(digits, sizeof digits, "%015llu", static_cast<unsigned long long>(reais));
  std::string layout;
  for (int i = 0; i < 15; ++i) {
    // The dot goes in before digits 3, 6, 9 and 12, which puts the dots at positions 3, 7, 11 and
    // 15 of the layout.
    if (i > 0 && i % 3 == 0) layout += '.';
    layout += digits[i];
  }
  char cents[4];
  std::snprintf(cents, sizeof cents, "%02u", static_cast<unsigned>(centavos % 100));
  return layout + "," + cents;
}

TEST(Extenso, ReceiptExamples) {
  struct Case {
    const char *input;
    const char *expected;
  };
  // Zero gives a single blank, which differs from the empty text of a refused layout. " DE"
  // appears when thousands and units are both zero below a larger group, and "REAL" only when the
  // whole amount is one: "000.000.001.000.001,00" ends in "UM REAIS".
  const Case cases[] = {
      {"000.000.000.000.000,00", " "},
      {"000.000.000.000.000,01", "UM CENTAVO "},
      {"000.000.000.000.000,10", "DEZ CENTAVOS "},
      {"000.000.000.000.000,11", "ONZE CENTAVOS "},
      {"000.000.000.000.000,21", "VINTE E UM CENTAVOS "},
      {"000.000.000.000.000,50", "CINQUENTA CENTAVOS "},
      {"000.000.000.000.001,00", "UM REAL "},
      {"000.000.000.000.001,01", "UM REAL E UM CENTAVO "},
      {"000.000.000.000.001,50", "UM REAL E CINQUENTA CENTAVOS "},
      {"000.000.000.000.002,00", "DOIS REAIS "},
      {"000.000.000.000.020,00", "VINTE REAIS "},
      {"000.000.000.000.021,00", "VINTE E UM REAIS "},
      {"000.000.000.000.100,00", "cem REAIS "},
      {"000.000.000.000.101,00", "CENTO E UM REAIS "},
      {"000.000.000.000.110,00", "CENTO E DEZ REAIS "},
      {"000.000.000.000.120,00", "CENTO E VINTE REAIS "},
      {"000.000.000.000.200,00", "DUZENTOS REAIS "},
      {"000.000.000.000.999,00", "NOVECENTOS E NOVENTA E NOVE REAIS "},
      {"000.000.000.001.000,00", "UM MIL REAIS "},
      {"000.000.000.001.001,00", "UM MIL E UM REAIS "},
      {"000.000.000.001.100,00", "UM MIL E cem REAIS "},
      {"000.000.000.021.000,00", "VINTE E UM MIL REAIS "},
      {"000.000.000.100.000,00", "cem MIL REAIS "},
      {"000.000.001.000.000,00", "UM MILHAO DE REAIS "},
      {"000.000.001.000.000,50", "UM MILHAO DE REAIS E CINQUENTA CENTAVOS "},
      {"000.000.002.000.000,00", "DOIS MILHOES DE REAIS "},
      {"000.000.001.000.001,00", "UM MILHAO E UM REAIS "},
      {"000.000.001.001.000,00", "UM MILHAO E UM MIL REAIS "},
      {"000.000.002.300.000,00", "DOIS MILHOES E TREZENTOS MIL REAIS "},
      {"000.000.001.234.567,89",
       "UM MILHAO E DUZENTOS E TRINTA E QUATRO MIL E QUINHENTOS E SESSENTA E SETE REAIS E OITENTA "
       "E NOVE CENTAVOS "},
      {"000.001.000.000.000,00", "UM BILHAO DE REAIS "},
      {"000.002.000.000.000,01", "DOIS BILHOES DE REAIS E UM CENTAVO "},
      {"001.000.000.000.000,00", "UM TRILHAO DE REAIS "},
      {"002.000.000.000.001,00", "DOIS TRILHOES E UM REAIS "},
      {"999.999.999.999.999,99",
       "NOVECENTOS E NOVENTA E NOVE TRILHOES E NOVECENTOS E NOVENTA E NOVE BILHOES E NOVECENTOS E "
       "NOVENTA E NOVE MILHOES E NOVECENTOS E NOVENTA E NOVE MIL E NOVECENTOS E NOVENTA E NOVE "
       "REAIS E NOVENTA E NOVE CENTAVOS "},
      // The separators are not digits: the one at 19 is never read, the dots take part in the
      // " DE" and " REAL" comparisons.
      {"000.000.000.000.001x50", "UM REAL E CINQUENTA CENTAVOS "},
      {"000.000.001.000x000,00", "UM MILHAO REAIS "},
      {"000x000.000.000.001,00", "UM REAIS "},
      {"000.000.000.000x001,00", "UM REAIS "},
      {"000.000.000.000.000,00", " "},
  };
  for (const Case &c : cases) {
    std::vector<char> input = Exact(c.input);
    EXPECT_STREQ(Extenso(input.data()), c.expected) << "input " << c.input;
    EXPECT_STREQ(input.data(), c.input) << "the caller's text changed";
  }
}

TEST(Extenso, LongestResultFitsTheBuffer) {
  // 454 has the longest group text, 33 characters. Five of them make 165, their names 35, the four
  // joins between them 12, and " E CINQUENTA E QUATRO CENTAVOS " the last 31: 243 in all.
  const char *longest = Extenso("454.454.454.454.454,54");
  EXPECT_EQ(std::strlen(longest), 243u);
  // `rfind` with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(std::string(longest).rfind("QUATROCENTOS E CINQUENTA E QUATRO TRILHOES E ", 0), 0u);
}

// Words of one group read back into a number, from the word lists alone.
int ReadGroup(const std::string &words, std::string *error) {
  // "cem" and "CENTO" both map to 100. This reader would therefore accept "cem E UM" as 101; the
  // choice between the two words is checked separately by the group test.
  static const std::map<std::string, int> kValues = {
      {"UM", 1},           {"DOIS", 2},         {"TRES", 3},         {"QUATRO", 4},
      {"CINCO", 5},        {"SEIS", 6},         {"SETE", 7},         {"OITO", 8},
      {"NOVE", 9},         {"DEZ", 10},         {"ONZE", 11},        {"DOZE", 12},
      {"TREZE", 13},       {"QUATORZE", 14},    {"QUINZE", 15},      {"DEZESSEIS", 16},
      {"DEZESSETE", 17},   {"DEZOITO", 18},     {"DEZENOVE", 19},    {"VINTE", 20},
      {"TRINTA", 30},      {"QUARENTA", 40},    {"CINQUENTA", 50},   {"SESSENTA", 60},
      {"SETENTA", 70},     {"OITENTA", 80},     {"NOVENTA", 90},     {"cem", 100},
      {"CENTO", 100},      {"DUZENTOS", 200},   {"TREZENTOS", 300},  {"QUATROCENTOS", 400},
      {"QUINHENTOS", 500}, {"SEISCENTOS", 600}, {"SETECENTOS", 700}, {"OITOCENTOS", 800},
      {"NOVECENTOS", 900}};
  std::istringstream in(words);
  std::string word;
  int value = 0;
  // Larger than any value in the list, so the first word may be of any order.
  int last = 1000;
  bool expect_word = true;
  while (in >> word) {
    // Number words and "E" must alternate. "CENTO E VINTE E UM" takes `last` from 1000 to 100, 20
    // and 1 and adds up to 121.
    if (expect_word) {
      auto it = kValues.find(word);
      if (it == kValues.end()) {
        *error = "unknown word " + word;
        return -1;
      }
      // Each word is of a smaller order than the one before it: hundreds, tens, units.
      if (it->second >= last || (last >= 100 && last < 1000 && it->second >= 100) ||
          (last < 100 && last >= 20 && it->second >= 10) || (last < 20 && last >= 10)) {
        *error = "word out of order: " + word;
        return -1;
      }
      value += it->second;
      last = it->second;
    } else if (word != "E") {
      *error = "missing E before " + word;
      return -1;
    }
    expect_word = !expect_word;
  }
  // A trailing "E" sets the error but still returns the sum, so callers have to look at `error` as
  // well as the value. The string is never cleared here and must come in empty.
  if (!words.empty() && expect_word) *error = "ends with E";
  return value;
}

TEST(ExtensoCentena, EveryGroupReadsBackAsItsValue) {
  std::size_t longest = 0;
  // All thousand groups are tried, so the longest length found is a true maximum and not a sample.
  for (int n = 0; n < 1000; ++n) {
    char group[4];
    std::snprintf(group, sizeof group, "%03d", n);
    std::string words = pdvkit::ExtensoCentena(group);
    longest = std::max(longest, words.size());
    if (n == 0) {
      EXPECT_EQ(words, "") << group;
      continue;
    }
    std::string error;
    EXPECT_EQ(ReadGroup(words, &error), n) << group << " -> \"" << words << "\" " << error;
    EXPECT_TRUE(error.empty()) << group << " -> \"" << words << "\" " << error;
    EXPECT_NE(words.front(), ' ') << group;
    EXPECT_NE(words.back(), ' ') << group;
    // "cem" stands alone; 101 to 199 start with CENTO.
    EXPECT_EQ(words == "cem", n == 100) << group;
    // The blank belongs to the prefix: it demands that another word follows CENTO, which holds for
    // 101 to 199 but not for 100.
    EXPECT_EQ(words.rfind("CENTO ", 0) == 0, n > 100 && n < 200) << group;
  }
  EXPECT_EQ(longest, 33u);
  EXPECT_STREQ(pdvkit::ExtensoCentena("454"), "QUATROCENTOS E CINQUENTA E QUATRO");
}

TEST(ExtensoCentena, NonDigitsGiveNoWords) {
  // '/' and ':' are the neighbours of '0' and '9' in the character set, so they catch a digit
  // range that is off by one. A single bad character empties the whole group, even where the other
  // two are digits.
  for (const char *group : {"1x0", "x00", "00/", "0:0", "   "}) {
    EXPECT_STREQ(pdvkit::ExtensoCentena(group), "") << group;
  }
}

// Reads a whole result back: its amount, and whether each singular and plural name, " DE" and the
// currency words stand where they should.
struct Reading {
  std::uint64_t centavos = 0;
  std::string error;
};

// Words gather in `group` until a name arrives, which turns them into a number and empties the
// group. "UM MILHAO DE REAIS E CINQUENTA CENTAVOS " adds 1000000 to `reais`, passes DE, finds no
// units group at REAIS and stores 50, so the result is 100000050. A lone blank reads as zero.
Reading ReadAmount(const std::string &result) {
  Reading r;
  if (result.empty() || result.back() != ' ') {
    r.error = "no final blank";
    return r;
  }
  struct Name {
    const char *singular;
    const char *plural;
    std::uint64_t scale;
  };
  const Name kNames[] = {{"TRILHAO", "TRILHOES", 1000000000000ull},
                         {"BILHAO", "BILHOES", 1000000000ull},
                         {"MILHAO", "MILHOES", 1000000ull},
                         {"MIL", "MIL", 1000ull}};
  std::istringstream in(result);
  std::string word, group;
  std::uint64_t reais = 0;
  bool saw_currency = false, saw_of = false, saw_centavos = false;
  while (in >> word) {
    bool named = false;
    for (const Name &name : kNames) {
      if (word == name.singular || word == name.plural) {
        std::string error;
        int value = ReadGroup(group, &error);
        if (!error.empty() || value <= 0) return {0, "bad group before " + word + ": " + error};
        // MIL is exempt because its singular and plural are the same word: the comparison would
        // otherwise reject every thousands group but one.
        if ((value == 1) != (word == name.singular) && word != "MIL")
          return {0, "wrong number on " + word};
        reais += static_cast<std::uint64_t>(value) * name.scale;
        group.clear();
        named = true;
        break;
      }
    }
    if (named) continue;
    if (word == "DE") {
      // DE follows a named group such as MILHAO, which has just emptied `group`; words still
      // waiting here would be a number without its name.
      if (!group.empty()) return {0, "DE after a bare group"};
      saw_of = true;
    } else if (word == "REAL" || word == "REAIS") {
      std::string error;
      // No units group is valid here, as in "UM MIL REAIS", and counts as zero.
      int value = group.empty() ? 0 : ReadGroup(group, &error);
      if (!error.empty()) return {0, "bad units group: " + error};
      reais += static_cast<std::uint64_t>(value);
      // The number of the currency word follows the total, not the units group: "UM MILHAO E UM
      // REAIS" has a units group of one but a total of 1000001, so the plural is right.
      if ((reais == 1) != (word == "REAL")) return {0, "wrong currency number"};
      group.clear();
      saw_currency = true;
    } else if (word == "CENTAVO" || word == "CENTAVOS") {
      std::string error;
      int value = ReadGroup(group, &error);
      if (!error.empty() || value <= 0 || value > 99) return {0, "bad centavos: " + error};
      if ((value == 1) != (word == "CENTAVO")) return {0, "wrong centavos number"};
      r.centavos = static_cast<std::uint64_t>(value);
      group.clear();
      saw_centavos = true;
    } else if (word == "E" && group.empty()) {
      // " E " between groups.
    } else {
      group += group.empty() ? word : " " + word;
    }
  }
  if (!group.empty()) return {0, "words without a name: " + group};
  // The closing checks run on the totals, because a missing word can be noticed only once the
  // whole text is read. DE is due exactly when `reais` is a nonzero multiple of a million.
  if (saw_currency != (reais > 0)) return {0, "currency word present iff reais"};
  if (saw_of != (reais > 0 && reais % 1000000 == 0)) return {0, "DE misplaced"};
  if (saw_centavos != (r.centavos > 0)) return {0, "centavos word"};
  r.centavos += reais * 100;
  return r;
}

TEST(Extenso, AmountsReadBackAsTheirValue) {
  // The fixed seed gives the same amounts on every run, so a failure can be repeated.
  std::mt19937_64 random(20261222);
  std::vector<std::uint64_t> amounts = {0, 1, 99, 100, 101, 199900, 100000000};
  for (int i = 0; i < 20000; ++i) {
    // Amounts of every magnitude, many with zero groups.
    std::uint64_t value = random() % 100000000000000000ull;
    // Between 0 and 17 low digits are cleared in about half of the amounts. With three, 12345
    // becomes 12000; this brings up the zero groups that decide joins, DE and the missing
    // centavos.
    std::uint64_t digits_kept = random() % 18;
    std::uint64_t scale = 1;
    for (std::uint64_t d = 0; d < digits_kept; ++d) scale *= 10;
    if (random() % 2) value -= value % scale;
    amounts.push_back(value);
  }
  // The largest amount the layout can hold, 999.999.999.999.999,99.
  amounts.push_back(99999999999999999ull);
  for (std::uint64_t amount : amounts) {
    // LayoutOf is used instead of FormatValor, so a fault in the mask cannot hide one in the
    // words.
    std::string layout = LayoutOf(amount);
    std::string result = Extenso(layout.c_str());
    ASSERT_LE(result.size(), 243u) << layout;
    Reading reading = ReadAmount(result);
    ASSERT_TRUE(reading.error.empty()) << layout << " -> \"" << result << "\": " << reading.error;
    ASSERT_EQ(reading.centavos, amount) << layout << " -> \"" << result << "\"";
  }
}

TEST(Extenso, RefusesTextThatIsNotALayout) {
  std::vector<std::string> refused = {
      "",
      "0",
      "000.000.000.000.001,0",    // 21 characters
      "000.000.000.000.001,000",  // 23 characters
      "000.000.000.000.001,00000000000000000000000000000000000000000",
      "1234,56",
      "000.000.000.000.001,0\x80",
  };
  const std::string valid = "123.456.789.012.345,67";
  for (std::size_t i = 0; i < valid.size(); ++i) {
    // The five separator positions are left out because a changed separator does not make Extenso
    // refuse the text. Each of the 17 digit positions gets every bad character.
    if (i == 3 || i == 7 || i == 11 || i == 15 || i == 19) continue;
    for (char bad : {'/', ':', ' ', 'a', '\xff'}) {
      std::string text = valid;
      text[i] = bad;
      refused.push_back(text);
    }
  }
  for (const std::string &text : refused) {
    std::vector<char> input = Exact(text);
    EXPECT_STREQ(Extenso(input.data()), "") << "input \"" << text << "\"";
  }
  EXPECT_STREQ(Extenso(nullptr), "");
  // A layout with a NUL in its middle is a short text.
  const char cut[] = "000.000.000\0000.001,00";
  EXPECT_STREQ(Extenso(cut), "");
}

TEST(Extenso, ResultBelongsToTheCallingThread) {
  const char *first = Extenso("000.000.000.000.001,00");
  ASSERT_STREQ(first, "UM REAL ");
  std::string other_result;
  const char *other_pointer = nullptr;
  std::thread other([&] {
    for (int i = 0; i < 100; ++i) Extenso("000.000.000.000.002,00");
    other_pointer = Extenso("000.000.000.000.003,00");
    // Copied while the other thread still runs, since its buffer need not outlive it. After the
    // join only the address in `other_pointer` is compared; its text is not read.
    other_result = other_pointer;
  });
  other.join();
  EXPECT_STREQ(first, "UM REAL ") << "another thread's call overwrote this thread's result";
  EXPECT_EQ(other_result, "TRES REAIS ");
  EXPECT_NE(other_pointer, first);
  // The same thread's next call reuses the buffer.
  EXPECT_EQ(Extenso("000.000.000.000.002,00"), first);
  // `first` was not assigned again, yet its text has changed: a caller that needs a result beyond
  // the next call on its thread must copy it.
  EXPECT_STREQ(first, "DOIS REAIS ");
}

}  // namespace
