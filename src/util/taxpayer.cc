// CPF and CNPJ numbers: their check digits, and the number as an operator typed it.
#include "pdvkit/taxpayer.h"

#include <cstddef>

#include "base/char_class.h"
#include "util/check_digit.h"

namespace {

constexpr size_t kCpfLength = 11;
constexpr size_t kCnpjLength = 14;
// The working copy holds at most this many kept characters; a text with more is invalid.
constexpr size_t kMaxKept = 63;

}  // namespace

extern "C" {

int chk_cpf(const char *text) {
  // One pass over the nine base characters gives both sums: the first check digit weighs them
  // 10 down to 2, the second 11 down to 3 and then the first check digit 2. Each character enters
  // as its signed code minus "0", and the pass stops at a terminator.
  int first = 0;
  int second = 0;
  for (int i = 0; i < 9; ++i) {
    if (text[i] == '\0') return 1;
    const int value = static_cast<signed char>(text[i]) - '0';
    first += (10 - i) * value;
    second += (11 - i) * value;
  }
  if (text[9] != pdvkit::check_digit_of(first)) return 1;  // a terminator is no digit either
  if (text[10] == '\0') return 1;
  second += 2 * (static_cast<signed char>(text[9]) - '0');
  return text[10] == pdvkit::check_digit_of(second) ? 0 : 1;
}

int chk_cgc(const char *text) {
  if (pdvkit::chk_dv(text, 13, 9) == 1) return 1;
  return pdvkit::chk_dv(text, 14, 9);
}

int ErroCNPJCPF(const char *text) {
  char digits[kMaxKept + 1];
  size_t n = 0;
  for (const char *p = text; *p != '\0'; ++p) {
    if (!pdvkit::is_digit(*p)) continue;
    if (n == kMaxKept) return 1;
    digits[n++] = *p;
  }
  digits[n] = '\0';
  if (n == kCpfLength) return chk_cpf(digits);
  if (n == kCnpjLength) return chk_cgc(digits);
  return 1;
}

int ErroCNPJCPFAlfa(const char *text) {
  char kept[kMaxKept + 1];
  size_t n = 0;
  size_t letters = 0;
  for (const char *p = text; *p != '\0'; ++p) {
    const char c = pdvkit::to_upper(*p);
    const bool letter = pdvkit::is_upper(c);
    if (!letter && !pdvkit::is_digit(c)) continue;
    if (n == kMaxKept) return 1;
    kept[n++] = c;
    if (letter) ++letters;
  }
  kept[n] = '\0';
  // A CPF has no letters; the CNPJ's letters stand only in its twelve base places.
  if (n == kCpfLength && letters == 0) return chk_cpf(kept);
  if (n == kCnpjLength && pdvkit::is_digit(kept[12]) && pdvkit::is_digit(kept[13]))
    return chk_cgc(kept);
  return 1;
}

}  // extern "C"
