// An amount in the fixed layout "000.000.000.000.000,00" written out in Portuguese words.
//
// The words go straight into the result, each as one fixed 16- or 32-byte copy from a table of
// padded words whose lengths are known, so that no word is measured and none is copied twice. The
// copy may write past the word's end, into room the next word or the terminator overwrites; every
// buffer written this way has kSlack bytes beyond its longest text.
#include "money/amount_words.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/char_class.h"
#include "pdvkit/money.h"

namespace pdvkit {
namespace {

// A word padded to 16 bytes, its length in the last one.
struct alignas(16) Word {
  char text[15];
  std::uint8_t length;
};

template <std::size_t N>
constexpr Word word(const char (&text)[N]) {
  static_assert(N <= sizeof(Word::text), "a word fits its slot");
  Word w{};
  for (std::size_t i = 0; i + 1 < N; ++i) w.text[i] = text[i];
  w.length = static_cast<std::uint8_t>(N - 1);
  return w;
}

constexpr Word kUnitsAndTeens[20] = {
    word(""),       word("UM"),        word("DOIS"),      word("TRES"),    word("QUATRO"),
    word("CINCO"),  word("SEIS"),      word("SETE"),      word("OITO"),    word("NOVE"),
    word("DEZ"),    word("ONZE"),      word("DOZE"),      word("TREZE"),   word("QUATORZE"),
    word("QUINZE"), word("DEZESSEIS"), word("DEZESSETE"), word("DEZOITO"), word("DEZENOVE")};
constexpr Word kTens[10] = {word(""),         word("DEZ"),       word("VINTE"),    word("TRINTA"),
                            word("QUARENTA"), word("CINQUENTA"), word("SESSENTA"), word("SETENTA"),
                            word("OITENTA"),  word("NOVENTA")};
constexpr Word kHundreds[10] = {word(""),           word("CENTO"),        word("DUZENTOS"),
                                word("TREZENTOS"),  word("QUATROCENTOS"), word("QUINHENTOS"),
                                word("SEISCENTOS"), word("SETECENTOS"),   word("OITOCENTOS"),
                                word("NOVECENTOS")};
// Exactly one hundred has a word of its own, and it is kept in lower case among the upper-case
// words ("cem MIL REAIS "). The text that Extenso returns is its contract: hosts print it as it
// comes and compare it with texts of their own, so a change of case here would change both.
constexpr Word kOneHundred = word("cem");

// Group names by group number: trillions, billions, millions, thousands, units (the currency),
// centavos.
constexpr Word kSingularNames[6] = {word(" TRILHAO"), word(" BILHAO"), word(" MILHAO"),
                                    word(" MIL"),     word(" REAL"),   word(" CENTAVO")};
constexpr Word kPluralNames[6] = {word(" TRILHOES"), word(" BILHOES"), word(" MILHOES"),
                                  word(" MIL"),      word(" REAIS"),   word(" CENTAVOS")};

constexpr Word kJoin = word(" E ");
constexpr Word kOf = word(" DE");
constexpr Word kEnd = word(" ");

// The words of each tens and units pair, 0 to 99 ("" for 0, "CINQUENTA E QUATRO" for 54), and of
// each hundreds digit as it stands before such words ("QUATROCENTOS E ") or alone ("QUATROCENTOS",
// "cem"): a group is at most these two copies.
struct alignas(32) WideWord {
  char text[31];
  std::uint8_t length;
};

constexpr WideWord joined(const Word &left, const Word &join, const Word &right) {
  WideWord w{};
  std::size_t n = 0;
  const Word *const parts[] = {&left, &join, &right};
  for (const Word *part : parts) {
    for (std::size_t i = 0; i < part->length; ++i) w.text[n++] = part->text[i];
  }
  w.length = static_cast<std::uint8_t>(n);
  return w;
}

struct TensAndUnits {
  WideWord pair[100];
};
constexpr TensAndUnits tens_and_units() {
  TensAndUnits words{};
  const Word none = word("");
  for (int tens = 0; tens < 10; ++tens) {
    for (int units = 0; units < 10; ++units) {
      WideWord &w = words.pair[10 * tens + units];
      if (tens < 2) {
        w = joined(kUnitsAndTeens[10 * tens + units], none, none);
      } else {
        w = joined(kTens[tens], units == 0 ? none : kJoin,
                   units == 0 ? none : kUnitsAndTeens[units]);
      }
    }
  }
  return words;
}

// The hundreds word of each digit, alone ("QUATROCENTOS", "cem") and before tens or units
// ("QUATROCENTOS E ").
struct HundredsWords {
  Word alone[10];
  Word before_tens[10];
};
constexpr HundredsWords hundreds_words() {
  HundredsWords words{};
  for (int hundreds = 0; hundreds < 10; ++hundreds) {
    words.alone[hundreds] = hundreds == 1 ? kOneHundred : kHundreds[hundreds];
    Word &w = words.before_tens[hundreds];
    w = kHundreds[hundreds];
    if (hundreds == 0) continue;
    for (std::size_t i = 0; i < kJoin.length; ++i) w.text[w.length + i] = kJoin.text[i];
    w.length = static_cast<std::uint8_t>(w.length + kJoin.length);
  }
  return words;
}

constexpr TensAndUnits kTensAndUnits = tens_and_units();
constexpr HundredsWords kHundredsWords = hundreds_words();

constexpr std::size_t kLayoutLength = 22;
// The longest group text ("QUATROCENTOS E CINQUENTA E QUATRO") and the longest result
// (454.454.454.454.454,54).
constexpr std::size_t kLongestGroup = 33;
constexpr std::size_t kLongestWords = 243;

// Every buffer written by the fixed copies has this much room beyond its longest text.
constexpr std::size_t kSlack = sizeof(WideWord);

// The texts of one thread.
struct WordsState {
  char group[kLongestGroup + 1 + kSlack];
  char result[256 + kSlack];
};
thread_local WordsState words_state;

// Writes `w` at `out` (all its bytes, of which its length count) and returns the end of it.
inline char *put(char *out, const Word &w) {
  std::memcpy(out, w.text, sizeof w);
  return out + w.length;
}

inline char *put(char *out, const WideWord &w) {
  std::memcpy(out, w.text, sizeof w);
  return out + w.length;
}

// Writes the words of a group of decimal digits at `out` and returns their end; "000" writes
// nothing.
inline char *put_group(char *out, int hundreds, int tens, int units) {
  const int pair = 10 * tens + units;
  out = put(out, pair == 0 ? kHundredsWords.alone[hundreds] : kHundredsWords.before_tens[hundreds]);
  return put(out, kTensAndUnits.pair[pair]);
}

// Whether the 8 bytes of `bytes` hold decimal digits wherever `digits` has 0xFF: their high
// halves are all 3, and adding 6 carries none of them out of 3. The other bytes are cleared
// first, so that none carries into a chosen one.
inline bool digits_at(std::uint64_t bytes, std::uint64_t digits) {
  const std::uint64_t chosen = bytes & digits;
  const std::uint64_t threes = 0x3030303030303030u & digits;
  const std::uint64_t high_halves = 0xF0F0F0F0F0F0F0F0u;
  return (chosen & high_halves) == threes &&
         ((chosen + (0x0606060606060606u & digits)) & high_halves) == threes;
}

// Whether `layout` is one: 22 characters, with digits in every place of "000.000.000.000.000,00"
// that holds a digit there; the other five places may hold any character but the terminator.
bool is_layout(const char *layout) {
  if (std::memchr(layout, '\0', kLayoutLength + 1) != layout + kLayoutLength) return false;
  // Places 0 to 7, 8 to 15 and 15 to 22, as bytes in the machine's order.
  std::uint64_t bytes[3];
  std::memcpy(&bytes[0], layout, 8);
  std::memcpy(&bytes[1], layout + 8, 8);
  std::memcpy(&bytes[2], layout + 15, 8);
  // 0xFF in the places of digits, read in the same three pieces.
  constexpr unsigned char kDigitPlaces[kLayoutLength + 1] = {
      0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0,
      0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0};
  std::uint64_t digits[3];
  std::memcpy(&digits[0], kDigitPlaces, 8);
  std::memcpy(&digits[1], kDigitPlaces + 8, 8);
  std::memcpy(&digits[2], kDigitPlaces + 15, 8);
  return digits_at(bytes[0], digits[0]) && digits_at(bytes[1], digits[1]) &&
         digits_at(bytes[2], digits[2]);
}

// The words of `layout` into `result`, the thread's buffer that Extenso looked up once.
const char *write_words(char *const result, const char *layout) {
  if (layout == nullptr || !is_layout(layout)) {
    result[0] = '\0';
    return result;
  }
  // No valid layout lies inside the result buffer, which holds no digits, so the writing never
  // changes a layout still to be read.
  char *out = result;
  bool integer_zero = true;  // the groups so far are all zero
  for (std::size_t g = 0; g < 5; ++g) {
    const char *p = layout + 4 * g;
    const int hundreds = p[0] - '0';
    const int tens = p[1] - '0';
    const int units = p[2] - '0';
    const int group = 100 * hundreds + 10 * tens + units;
    if (group != 0) {
      if (out != result) out = put(out, kJoin);
      out = put_group(out, hundreds, tens, units);
    }
    if (g < 4) {
      if (group != 0) out = put(out, group == 1 ? kSingularNames[g] : kPluralNames[g]);
      integer_zero = integer_zero && group == 0;
      continue;
    }
    if (out != result) {
      // Whole millions and above read "UM MILHAO DE REAIS" (thousands and units "000.000"), and
      // only exactly one reads "UM REAL" ("000.000.000.000.001"). The separators are part of both
      // readings.
      const bool of = group == 0 && layout[15] == '.' && layout[12] == '0' && layout[13] == '0' &&
                      layout[14] == '0';
      const bool one_real = integer_zero && group == 1 && layout[3] == '.' && layout[7] == '.' &&
                            layout[11] == '.' && layout[15] == '.';
      if (of) out = put(out, kOf);
      out = put(out, one_real ? kSingularNames[4] : kPluralNames[4]);
    }
  }
  // The centavos, read as a group "0" and the two digits; the character at 19 only has to be
  // there.
  const int tens = layout[20] - '0';
  const int units = layout[21] - '0';
  if ((tens | units) != 0) {
    if (out != result) out = put(out, kJoin);
    out = put_group(out, 0, tens, units);
    out = put(out, tens == 0 && units == 1 ? kSingularNames[5] : kPluralNames[5]);
  }
  out = put(out, kEnd);
  *out = '\0';
  return result;
}

static_assert(kLongestWords + kSlack <= sizeof words_state.result,
              "the longest result and the slack of its last word fit");

}  // namespace

// NOLINTNEXTLINE(readability-identifier-naming): the group routine keeps the name of the design.
const char *ExtensoCentena(const char *group) {
  char *text = words_state.group;
  char *end = text;
  if (is_digit(group[0]) && is_digit(group[1]) && is_digit(group[2])) {
    end = put_group(text, group[0] - '0', group[1] - '0', group[2] - '0');
  }
  *end = '\0';
  return text;
}

}  // namespace pdvkit

extern "C" const char *PDVKIT_CALL Extenso(const char *layout) {
  char *result = pdvkit::words_state.result;
  // The compiler would look the thread's buffer up again at each use of its address (a call of
  // the runtime's lookup each time in a shared library); hidden from it here, the address is
  // looked up once and kept.
  asm("" : "+r"(result));
  return pdvkit::write_words(result, layout);
}
