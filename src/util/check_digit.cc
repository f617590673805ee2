// The modulus-11 check digit that the CPF and the CNPJ share.
#include "util/check_digit.h"

namespace pdvkit {

int chk_dv(const char *text, int position, int highest_weight) {
  if (position < 1) return 1;
  // Only the first `position` characters matter: the rest of a long text is not looked at.
  for (int i = 0; i < position; ++i) {
    if (text[i] == '\0') return 1;
  }
  int sum = 0;
  int weight = 2;
  for (int i = position - 2; i >= 0; --i) {
    // Signed characters: a byte above 0x7F or punctuation adds a negative or odd term, and a
    // negative sum keeps its sign in the remainder, which makes the expected digit "0".
    sum += weight * (static_cast<signed char>(text[i]) - '0');
    if (++weight > highest_weight) weight = 2;
  }
  return text[position - 1] == check_digit_of(sum) ? 0 : 1;
}

}  // namespace pdvkit
