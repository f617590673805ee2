// The amount in words as the library wrote it before its direct writer, kept unchanged but for
// its names as the reference that the difference tests compare the library with, byte for byte.
#ifndef PDVKIT_TESTS_MONEY_AMOUNT_WORDS_REFERENCE_H_
#define PDVKIT_TESTS_MONEY_AMOUNT_WORDS_REFERENCE_H_

#include <cstddef>
#include <cstring>

#include "base/char_class.h"

namespace reference {

using pdvkit::is_digit;

inline constexpr const char *kUnitsAndTeens[20] = {
    "",         "UM",     "DOIS",      "TRES",      "QUATRO",  "CINCO",   "SEIS",
    "SETE",     "OITO",   "NOVE",      "DEZ",       "ONZE",    "DOZE",    "TREZE",
    "QUATORZE", "QUINZE", "DEZESSEIS", "DEZESSETE", "DEZOITO", "DEZENOVE"};
inline constexpr const char *kTens[10] = {"",          "DEZ",      "VINTE",   "TRINTA",  "QUARENTA",
                                          "CINQUENTA", "SESSENTA", "SETENTA", "OITENTA", "NOVENTA"};
inline constexpr const char *kHundreds[10] = {
    "",           "CENTO",      "DUZENTOS",   "TREZENTOS",  "QUATROCENTOS",
    "QUINHENTOS", "SEISCENTOS", "SETECENTOS", "OITOCENTOS", "NOVECENTOS"};
// Exactly one hundred has a word of its own, and it is kept in lower case among the upper-case
// words ("cem MIL REAIS "). The text that Extenso returns is its contract: hosts print it as it
// comes and compare it with texts of their own, so a change of case here would change both.
inline constexpr char kOneHundred[] = "cem";

// Currency words: singular unit, singular fraction, plural unit, plural fraction.
inline constexpr const char *kCurrencyWords[4] = {" REAL", " CENTAVO", " REAIS", " CENTAVOS"};

// Group names by group number: trillions, billions, millions, thousands, units, centavos. The units
// and centavos slots carry the currency words.
inline constexpr const char *kSingularNames[6] = {" TRILHAO", " BILHAO",         " MILHAO",
                                                  " MIL",     kCurrencyWords[0], kCurrencyWords[1]};
inline constexpr const char *kPluralNames[6] = {" TRILHOES", " BILHOES",        " MILHOES",
                                                " MIL",      kCurrencyWords[2], kCurrencyWords[3]};

inline constexpr char kJoin[] = " E ";
inline constexpr char kOf[] = " DE";

inline constexpr std::size_t kLayoutLength = 22;
inline constexpr std::size_t kCentavosSeparator = 19;

// Working texts of one thread. The longest group text is 33 characters ("QUATROCENTOS E CINQUENTA
// E QUATRO") and the longest result 243 (454.454.454.454.454,54), so the appends below never cut
// anything for a valid layout; the bound is there so that nothing can run past a buffer.
struct WordsState {
  char input[24];
  char group[80];
  char scratch[256];
  char result[256];
};
inline thread_local WordsState words_state;

// Appends to one of the working texts, cutting at its size.
class TextBuilder {
 public:
  template <std::size_t N>
  explicit TextBuilder(char (&buffer)[N]) : data_(buffer), capacity_(N - 1), length_(0) {
    data_[0] = '\0';
  }
  void add(const char *text) {
    std::size_t n = std::strlen(text);
    if (n > capacity_ - length_) n = capacity_ - length_;
    std::memcpy(data_ + length_, text, n);
    length_ += n;
    data_[length_] = '\0';
  }
  bool empty() const { return length_ == 0; }

 private:
  char *data_;
  std::size_t capacity_;
  std::size_t length_;
};

// A layout is exactly 22 characters whose digit positions hold decimal digits. The characters at
// 3, 7, 11 and 15 are not checked here: they take part in the " DE" and " REAL" comparisons, so a
// layout with something else there still has a defined reading. Position 19 is never read.
inline bool is_amount_layout(const char *text) {
  std::size_t length = 0;
  while (length <= kLayoutLength && text[length] != '\0') ++length;
  if (length != kLayoutLength) return false;
  for (std::size_t i = 0; i < kLayoutLength; ++i) {
    bool separator = i == 3 || i == 7 || i == 11 || i == 15 || i == kCentavosSeparator;
    if (!separator && !is_digit(text[i])) return false;
  }
  return true;
}

inline const char *reference_group(const char *group) {
  WordsState &state = words_state;
  TextBuilder words(state.group);
  if (!is_digit(group[0]) || !is_digit(group[1]) || !is_digit(group[2])) return state.group;
  int hundreds = group[0] - '0';
  int tens = group[1] - '0';
  int units = group[2] - '0';
  if (hundreds == 0 && tens == 0 && units == 0) return state.group;
  if (hundreds == 1 && tens == 0 && units == 0) {
    words.add(kOneHundred);
    return state.group;
  }

  TextBuilder tens_and_units(state.scratch);
  if (tens == 1) {
    tens_and_units.add(kUnitsAndTeens[10 + units]);
  } else if (tens >= 2) {
    tens_and_units.add(kTens[tens]);
    if (units != 0) {
      tens_and_units.add(kJoin);
      tens_and_units.add(kUnitsAndTeens[units]);
    }
  } else {
    tens_and_units.add(kUnitsAndTeens[units]);
  }

  if (hundreds != 0) {
    words.add(kHundreds[hundreds]);
    if (!tens_and_units.empty()) words.add(kJoin);
  }
  words.add(state.scratch);
  return state.group;
}

inline const char *reference_extenso(const char *layout) {
  WordsState &state = words_state;
  TextBuilder result(state.result);
  if (layout == nullptr || !is_amount_layout(layout)) return state.result;

  // The words are read from a copy: the last group is read as "0" and the two centavo digits, which
  // needs one character of the copy overwritten.
  std::memcpy(state.input, layout, kLayoutLength);
  state.input[kLayoutLength] = '\0';

  std::size_t cursor = 0;
  for (int g = 0; g < 6; ++g) {
    const char *words = reference_group(state.input + cursor);
    bool has_words = words[0] != '\0';
    if (has_words) {
      if (!result.empty()) result.add(kJoin);
      result.add(words);
    }
    bool just_one = std::memcmp(state.input + cursor, "001", 3) == 0;
    cursor += 4;
    if (g == 4) {
      cursor = kCentavosSeparator;
      state.input[cursor] = '0';
      if (!result.empty()) {
        // Whole millions and above read "UM MILHAO DE REAIS". The dots are part of both
        // comparisons.
        if (std::memcmp(state.input + 12, "000.000", 7) == 0) result.add(kOf);
        bool one_real = std::memcmp(state.input, "000.000.000.000.001", 19) == 0;
        result.add(one_real ? kSingularNames[4] : kPluralNames[4]);
      }
      continue;
    }
    if (has_words) result.add(just_one ? kSingularNames[g] : kPluralNames[g]);
  }
  result.add(" ");
  return state.result;
}

}  // namespace reference

#endif  // PDVKIT_TESTS_MONEY_AMOUNT_WORDS_REFERENCE_H_
