// The retail routines against the references they replaced, on random inputs of each routine's
// contract: the generators and the comparisons that the difference tests run for a bounded count
// and the routines benchmark runs for a long one. Header-only and standard library only, so that
// it builds for every platform.
#ifndef PDVKIT_TESTS_SUPPORT_RETAIL_DIFFERENCE_H_
#define PDVKIT_TESTS_SUPPORT_RETAIL_DIFFERENCE_H_

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "money/amount_edit_reference.h"
#include "money/amount_mask_reference.h"
#include "pdvkit/money.h"
#include "pdvkit/taxpayer.h"
#include "util/taxpayer_reference.h"

namespace pdvkit_test {

// The seed of a random run, always printed, so that a failing run can be played again with
// PDVKIT_DIFFERENCE_SEED set to it; without that variable each run draws a new one.
inline std::uint32_t difference_seed(const char *run) {
  const char *text = std::getenv("PDVKIT_DIFFERENCE_SEED");
  const std::uint32_t seed = text != nullptr
                                 ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10))
                                 : std::random_device{}();
  std::printf("%s: seed %u (PDVKIT_DIFFERENCE_SEED)\n", run, seed);
  std::fflush(stdout);
  return seed;
}

// One routine's run: make() draws an input, differs() returns what tells the routine from its
// reference on it, or the empty text when both give the same bytes.
class RetailDifference {
 public:
  explicit RetailDifference(std::uint32_t seed) : random_(seed) {}

  // Format: a comma somewhere in most texts, leading zeros often, lengths about the limit of 19.
  std::string format_text() {
    std::string text = digits(pick(0, 16), pick(0, 3) == 0 ? pick(1, 6) : 0);
    if (pick(0, 9) != 0) text += ',' + digits(pick(0, 4), 0);
    sprinkle(text, ".,a0 \x80");
    return text;
  }
  std::string format_differs(const std::string &text) {
    const std::vector<char> exact = exact_copy(text);
    const std::string expected = reference::reference_format(exact.data());
    const char *got = Format(exact.data());
    if (expected != got) return describe(text, got, expected);
    // Its own result read back, whole and from inside.
    const std::size_t offset = pick(0, 3);
    if (offset <= expected.size()) {
      const std::string again = reference::reference_format(expected.c_str() + offset);
      const char *again_got = Format(got + offset);
      if (again != again_got) return describe(expected.substr(offset), again_got, again);
    }
    return {};
  }

  // FormatValor: an integer part of 0 to 17 characters, a comma and 0 to 4 centavo characters.
  std::string format_valor_text() {
    std::string text = digits(pick(0, 17), pick(0, 4) == 0 ? pick(1, 5) : 0);
    if (pick(0, 4) != 0) text += ',' + digits(pick(0, 4), 0);
    sprinkle(text, ".,a ");
    return text;
  }
  std::string format_valor_differs(const std::string &text) {
    const std::vector<char> exact = exact_copy(text);
    const std::string expected = reference::reference_format_valor(exact.data());
    const char *got = FormatValor(exact.data());
    if (expected != got) return describe(text, got, expected);
    const std::size_t offset = pick(0, 12);
    if (offset <= expected.size()) {
      const std::string again = reference::reference_format_valor(expected.c_str() + offset);
      const char *again_got = FormatValor(got + offset);
      if (again != again_got) return describe(expected.substr(offset), again_got, again);
    }
    return {};
  }

  // EditValor and TstValor: amounts as typed, with blanks, signs, exponents, both separators,
  // letters and the words of the non-finite values; widths that fit and some that do not.
  struct Edit {
    std::string text;
    unsigned char width;
    unsigned char decimals;
  };
  Edit edit() {
    // Half of them typed as operators type amounts: digits, often a separator and decimals, now
    // and then a character of another kind, in the usual widths or any that add up to 15.
    if (pick(0, 1) == 0) {
      std::string text = digits(pick(0, 11), pick(0, 3) == 0 ? pick(1, 3) : 0);
      if (pick(0, 4) != 0) text += (pick(0, 1) == 0 ? "," : ".") + digits(pick(0, 9), 0);
      sprinkle(text, ".,a -e");
      const bool usual = pick(0, 1) == 0;
      const unsigned width = usual ? 13 : static_cast<unsigned>(pick(0, 15));
      const unsigned decimals = usual ? 2 : static_cast<unsigned>(pick(0, 15 - width));
      return {text, static_cast<unsigned char>(width), static_cast<unsigned char>(decimals)};
    }
    static const char *const kPieces[] = {"0",   "1",   "9",        "00", "123", "999", " ", "+",
                                          "-",   "e",   "E",        "e-", "e+",  ".",   ",", "a",
                                          "inf", "NaN", "infinity", "x",  "5",   "2",   "7", "e9"};
    std::string text;
    for (std::size_t n = pick(0, 9); n > 0; --n) text += kPieces[pick(0, 23)];
    if (pick(0, 20) == 0) text += std::string(pick(10, 25), '9');
    const unsigned width = static_cast<unsigned>(pick(0, 16));
    unsigned decimals = static_cast<unsigned>(pick(0, width <= 15 ? 15 - width : 0));
    if (pick(0, 30) == 0) decimals = static_cast<unsigned>(pick(0, 255));
    return {text, static_cast<unsigned char>(width), static_cast<unsigned char>(decimals)};
  }
  std::string edit_differs(const Edit &e) {
    const std::vector<char> exact = exact_copy(e.text);
    char expected[48], got[48];
    std::memset(expected, '#', sizeof expected);
    std::memset(got, '#', sizeof got);
    const int expected_result =
        reference::reference_edit_valor(expected, exact.data(), e.width, e.decimals);
    const int result = EditValor(got, exact.data(), e.width, e.decimals);
    const std::string what = "EditValor(\"" + e.text + "\", " + std::to_string(e.width) + ", " +
                             std::to_string(e.decimals) + ")";
    if (result != expected_result || std::memcmp(got, expected, sizeof got) != 0) {
      return what + " gives " + std::to_string(result) + " \"" + std::string(got, 20) +
             "\", the reference " + std::to_string(expected_result) + " \"" +
             std::string(expected, 20) + "\"";
    }
    // The range test around the value the reference finds, with bounds on either side.
    const unsigned char decimals = e.decimals;
    double value = 0.0;
    if (expected_result == 1) value = std::strtod(expected, nullptr);
    const double lows[] = {value, value - 1, value + 1, -1e300};
    const double highs[] = {value, value + 1, value - 1, 1e300};
    for (const double low : lows) {
      for (const double high : highs) {
        const int tst = TstValor(exact.data(), decimals, low, high);
        const int tst_expected = reference::reference_tst_valor(exact.data(), decimals, low, high);
        if (tst != tst_expected) {
          return "TstValor(\"" + e.text + "\", " + std::to_string(decimals) + ", " +
                 std::to_string(low) + ", " + std::to_string(high) + ") gives " +
                 std::to_string(tst) + ", the reference " + std::to_string(tst_expected);
        }
      }
    }
    return {};
  }

  // chk_cgc: 0 to 16 characters, mostly digits, often with right check digits (made by the
  // reference), the rest any bytes, those above 0x7F included.
  std::string cgc_text() {
    const std::size_t length = pick(0, 16);
    std::string text(length, '0');
    const bool any_bytes = pick(0, 3) == 0;
    for (char &c : text) {
      c = any_bytes ? static_cast<char>(pick(1, 255)) : static_cast<char>('0' + pick(0, 9));
    }
    for (int position = 13; position <= 14 && pick(0, 1) == 0; ++position) {
      if (length < static_cast<std::size_t>(position)) break;
      for (char d = '0'; d <= '9'; ++d) {
        text[position - 1] = d;
        if (reference::reference_check_digit(text.c_str(), position, 9) == 0) break;
      }
    }
    return text;
  }
  std::string cgc_differs(const std::string &text) {
    const std::vector<char> exact = exact_copy(text);
    const int expected = reference::reference_chk_cgc(exact.data());
    const int got = chk_cgc(exact.data());
    if (got == expected) return {};
    return describe(text, std::to_string(got), std::to_string(expected));
  }

  // ErroCNPJCPFAlfa: a CPF or an alphanumeric CNPJ, right or not, typed with punctuation, blanks
  // and lower case; or kept characters of any count.
  std::string alfa_text() {
    static const char kKept[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    static const char kDropped[] = ".-/ \t\x80\xE3\xFF_@[`{";
    std::string number;
    const std::size_t count = pick(0, 4) == 0 ? pick(0, 70) : (pick(0, 1) == 0 ? 11 : 14);
    const bool letters = pick(0, 1) == 0;
    for (std::size_t i = 0; i < count; ++i) {
      number += letters && pick(0, 2) == 0 ? kKept[pick(10, sizeof kKept - 2)] : kKept[pick(0, 9)];
    }
    // Right check digits for most numbers of the two lengths.
    if ((count == 11 || count == 14) && pick(0, 3) != 0) {
      const int highest = count == 11 ? 11 : 9;
      std::string upper = number;
      for (char &c : upper) c = pdvkit::to_upper(c);
      for (std::size_t position = count - 1; position <= count; ++position) {
        for (char d = '0'; d <= '9'; ++d) {
          upper[position - 1] = d;
          number[position - 1] = d;
          if (reference::reference_check_digit(upper.c_str(), static_cast<int>(position),
                                               highest) == 0) {
            break;
          }
        }
      }
    }
    // Half of these in a printed form, with any dropped bytes for its separators; now and then
    // one place of the form holds the other kind, so that the text is of no form.
    if ((count == 11 || count == 14) && pick(0, 1) == 0) {
      static const char *const kForms[] = {"NN.NNN.NNN/NNNN-NN", "NNNNNNNNNNNNNN", "NNN.NNN.NNN-NN",
                                           "NNNNNNNNNNN"};
      const char *form = kForms[count == 14 ? pick(0, 1) : pick(2, 3)];
      std::string text;
      std::size_t next = 0;
      for (const char *p = form; *p != '\0'; ++p) {
        text += *p == 'N' ? number[next++] : kDropped[pick(0, sizeof kDropped - 2)];
      }
      if (pick(0, 3) == 0) {
        char &place = text[pick(0, text.size() - 1)];
        place = pdvkit::is_digit(place) || pdvkit::is_upper(pdvkit::to_upper(place))
                    ? kDropped[pick(0, sizeof kDropped - 2)]
                    : kKept[pick(0, sizeof kKept - 2)];
      }
      return text;
    }
    std::string text;
    for (const char c : number) {
      if (pick(0, 3) == 0) text += kDropped[pick(0, sizeof kDropped - 2)];
      text += c;
    }
    return text;
  }
  std::string alfa_differs(const std::string &text) {
    const std::vector<char> exact = exact_copy(text);
    const int expected = reference::reference_erro_cnpj_cpf_alfa(exact.data());
    const int got = ErroCNPJCPFAlfa(exact.data());
    if (got == expected) return {};
    return describe(text, std::to_string(got), std::to_string(expected));
  }

 private:
  std::size_t pick(std::size_t low, std::size_t high) {  // low to high, both included
    return std::uniform_int_distribution<std::size_t>(low, high)(random_);
  }
  // `length` digits, the first `zeros` of them "0".
  std::string digits(std::size_t length, std::size_t zeros) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
      text += i < zeros ? '0' : static_cast<char>('0' + pick(0, 9));
    }
    return text;
  }
  // Now and then one character of `text` becomes one of `choices`.
  void sprinkle(std::string &text, const char *choices) {
    if (text.empty() || pick(0, 5) != 0) return;
    text[pick(0, text.size() - 1)] = choices[pick(0, std::strlen(choices) - 1)];
  }
  // The text in a heap block of exactly its size, so that ASan sees a read past the terminator.
  static std::vector<char> exact_copy(const std::string &text) {
    return std::vector<char>(text.c_str(), text.c_str() + text.size() + 1);
  }
  static std::string describe(const std::string &text, const std::string &got,
                              const std::string &expected) {
    return "\"" + text + "\" gives \"" + got + "\", the reference \"" + expected + "\"";
  }

  std::mt19937 random_;
};

}  // namespace pdvkit_test

#endif  // PDVKIT_TESTS_SUPPORT_RETAIL_DIFFERENCE_H_
