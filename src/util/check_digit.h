// The modulus-11 check digit that the CPF and the CNPJ share.
#ifndef PDVKIT_UTIL_CHECK_DIGIT_H_
#define PDVKIT_UTIL_CHECK_DIGIT_H_

namespace pdvkit {

// Returns 0 when the character at position `position` (counted from 1) of `text` is the modulus-11
// check digit of positions 1 to position - 1, weighted 2, 3, ... from the right and back to 2
// after `highest_weight`; 1 otherwise. Characters are not required to be digits: each enters the
// sum as its signed 8-bit code minus the code of "0". A text that ends before `position` is
// reported as 1 without reading past its terminator.
int chk_dv(const char *text, int position, int highest_weight);

// The check digit character ("0" to "9") of a weighted `sum`: 11 minus its remainder modulo 11,
// and "0" for 10 and 11. A negative sum keeps its sign in the remainder, which gives "0".
constexpr char check_digit_of(int sum) {
  return static_cast<char>('0' + (11 - sum % 11 > 9 ? 0 : 11 - sum % 11));
}

}  // namespace pdvkit

#endif  // PDVKIT_UTIL_CHECK_DIGIT_H_
