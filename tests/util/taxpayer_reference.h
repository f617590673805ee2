// chk_cgc and ErroCNPJCPFAlfa as the library made them before their single pass, kept unchanged
// but for their names as the reference that the difference tests compare the library with: the
// check digit routine run once for each check digit, over the characters to its left.
#ifndef PDVKIT_TESTS_UTIL_TAXPAYER_REFERENCE_H_
#define PDVKIT_TESTS_UTIL_TAXPAYER_REFERENCE_H_

#include <cstddef>

#include "base/char_class.h"
#include "util/check_digit.h"

namespace reference {

inline int reference_check_digit(const char *text, int position, int highest_weight) {
  if (position < 1) return 1;
  for (int i = 0; i < position; ++i) {
    if (text[i] == '\0') return 1;
  }
  int sum = 0;
  int weight = 2;
  for (int i = position - 2; i >= 0; --i) {
    sum += weight * (static_cast<signed char>(text[i]) - '0');
    if (++weight > highest_weight) weight = 2;
  }
  return text[position - 1] == pdvkit::check_digit_of(sum) ? 0 : 1;
}

inline int reference_chk_cgc(const char *text) {
  if (reference_check_digit(text, 13, 9) == 1) return 1;
  return reference_check_digit(text, 14, 9);
}

// chk_cpf is the same routine for its positions 10 and 11 (its weights never pass 11).
inline int reference_chk_cpf(const char *text) {
  if (reference_check_digit(text, 10, 11) == 1) return 1;
  return reference_check_digit(text, 11, 11);
}

inline int reference_erro_cnpj_cpf_alfa(const char *text) {
  constexpr std::size_t kMaxKept = 63;
  char kept[kMaxKept + 1];
  std::size_t n = 0;
  std::size_t letters = 0;
  for (const char *p = text; *p != '\0'; ++p) {
    const char c = pdvkit::to_upper(*p);
    const bool letter = pdvkit::is_upper(c);
    if (!letter && !pdvkit::is_digit(c)) continue;
    if (n == kMaxKept) return 1;
    kept[n++] = c;
    if (letter) ++letters;
  }
  kept[n] = '\0';
  if (n == 11 && letters == 0) return reference_chk_cpf(kept);
  if (n == 14 && pdvkit::is_digit(kept[12]) && pdvkit::is_digit(kept[13]))
    return reference_chk_cgc(kept);
  return 1;
}

}  // namespace reference

#endif  // PDVKIT_TESTS_UTIL_TAXPAYER_REFERENCE_H_
