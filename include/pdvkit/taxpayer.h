/* CPF and CNPJ check digits. Every routine returns 1 when the number is invalid, 0 when valid.
 *
 * Each check digit is the modulus-11 digit of the characters to its left, weighted 2, 3, ... from
 * the right (up to 11 for a CPF; back to 2 after 9 for a CNPJ); a remainder of 0 or 1 gives the
 * digit 0. Numbers of one repeated digit ("11111111111") satisfy their check digits and are
 * reported valid. The routines keep no state and allocate nothing. */
#ifndef PDVKIT_TAXPAYER_H_
#define PDVKIT_TAXPAYER_H_

#include "pdvkit/export.h"

PDVKIT_EXTERN_C_BEGIN

/* chk_cpf()
 *
 * Checks the first 11 characters of `text` as a CPF (9 base digits, 2 check digits); whatever
 * follows them is ignored. The characters are not required to be digits: each enters the sums as
 * its signed 8-bit code minus the code of "0", so punctuation ("123.456.789-09") makes the number
 * invalid in general. The second check digit is examined only when the first is right.
 *
 * Returns 0 when both check digits are right, 1 otherwise; a text shorter than 11 characters is
 * invalid (1).
 *
 * `text` must not be null; it is never written, and read no further than its terminator or its
 * 11th character, whichever comes first (a text needs no terminator after 11 characters).
 *
 * Thread safety: may run on any number of threads at once. */
PDVKIT_API int PDVKIT_CALL chk_cpf(const char *text);

/* chk_cgc()
 *
 * Checks the first 14 characters of `text` as a CNPJ (12 base characters, 2 check digits), with
 * the same arithmetic as chk_cpf; letters in the base therefore count as their code minus "0" (A
 * is 17), which is how the alphanumeric CNPJ is computed ("12ABC34501DE35" is valid).
 *
 * Returns 0 when both check digits are right, 1 otherwise; a text shorter than 14 characters is
 * invalid (1).
 *
 * `text` must not be null; it is never written, and read no further than its terminator or its
 * 14th character, whichever comes first.
 *
 * Thread safety: may run on any number of threads at once. */
PDVKIT_API int PDVKIT_CALL chk_cgc(const char *text);

/* ErroCNPJCPF()
 *
 * Checks a number as an operator typed it. Keeps the decimal digits of `text` in order and drops
 * every other character (punctuation, blanks, letters, bytes 0x80 to 0xFF); 11 digits are checked
 * as a CPF, 14 as a CNPJ.
 *
 * Returns 0 for a valid number, 1 for an invalid one and for any other count of digits (none, or
 * more than 63).
 *
 * `text` must not be null; it is read no further than its terminator and never written.
 *
 * Thread safety: may run on any number of threads at once. */
PDVKIT_API int PDVKIT_CALL ErroCNPJCPF(const char *text);

/* ErroCNPJCPFAlfa()
 *
 * Extension: like ErroCNPJCPF, for the alphanumeric CNPJ as well. Keeps the decimal digits and the
 * letters A-Z of `text` (a-z folded to upper case) and drops every other character. 11 kept
 * characters, all digits, are checked as a CPF; 14 kept characters whose last two are digits are
 * checked as a CNPJ. "12.ABC.345/01DE-35" and "12.abc.345/01de-35" are valid.
 *
 * Returns 0 for a valid number; 1 for an invalid one and for anything else (a letter among 11, a
 * letter in a check place, any other count, more than 63 kept characters).
 *
 * `text` must not be null; it is read no further than its terminator and never written.
 *
 * Thread safety: may run on any number of threads at once. */
PDVKIT_API int PDVKIT_CALL ErroCNPJCPFAlfa(const char *text);

PDVKIT_EXTERN_C_END

#endif /* PDVKIT_TAXPAYER_H_ */
