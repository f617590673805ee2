/* Money amounts: editing and range test, display masks, amount in words.
 *
 * Texts are NUL-terminated 8-bit texts; every text argument must be a valid pointer (Extenso alone
 * also accepts a null pointer and refuses it). Widths are unsigned 8-bit values: only the low 8
 * bits of a wider argument count, so 258 acts as 2.
 *
 * Result buffers: Extenso, Format and FormatValor return pointers to texts inside the library.
 * Each thread has its own buffer for each of the three routines: a returned text stays valid until
 * the same thread calls the same routine again (or the thread ends), and calls on other threads
 * never touch it. Copy the text before the next call of that routine on that thread. The mask that
 * Format returns for a text without a comma is one constant text, the same pointer on every call
 * and on every thread; it must not be written.
 *
 * Locale: EditValor and TstValor read and print numbers by the rules of the "C" locale whatever
 * locale the process has set with setlocale; "," is never a decimal separator to them (see
 * EditValor). None of the routines prints, allocates on the caller's behalf, or keeps state
 * beyond the result buffers above.
 *
 * Shared memory: a text argument may lie in any buffer the routine writes, the output of
 * EditValor or the result buffer of the routine itself, whole or from any offset on; the result
 * is the one that a copy of the text, taken before anything is written, would give. */
#ifndef PDVKIT_MONEY_H_
#define PDVKIT_MONEY_H_

#include "pdvkit/export.h"

PDVKIT_EXTERN_C_BEGIN

/* EditValor()
 *
 * Edits an amount text as an operator typed it ("12,3") into fixed-width digits without a
 * separator: the integer part zero-padded on the left to `integer_width` (I) characters, then the
 * decimal part padded with "0" on the right to `decimal_width` (D) characters, then a terminator.
 * "12,3" with I = 13 and D = 2 gives "000000000001230".
 *
 * The separator is the first "." in the text; when there is none, the first ",". Without either,
 * the whole text is the integer part. The decimal part is everything after the separator, copied
 * verbatim (letters and further separators included: "12,3a" gives "...123a", "5.2.5" with I = 3,
 * D = 3 gives "0052.5").
 *
 * The integer part is read as decimal text in the "C" locale: leading white space, an optional
 * "+" or "-", digits, an optional exponent ("1e2" is 100); reading stops at the first character
 * that cannot continue the number, so "12abc" is 12, "1,234" is 1 and text without digits is 0.
 * Hexadecimal forms are not decimal text ("0x1A" is 0). The value is printed with no decimals
 * (rounded to nearest, ties to even, as printf's "%.0f" does), zero-padded to I characters; a
 * minus sign stands before the zeros ("-5,00" gives "-00000000000500") and at least one digit is
 * printed (",34" with I = 0 gives "034").
 *
 * Returns 1 when the edited amount was written: then it is exactly I + D characters (D + 1 when I
 * is 0) plus the terminator, and `output` must hold that many bytes. Returns 0 and leaves `output`
 * untouched when:
 *   - I + D is greater than 15;
 *   - the integer part has more than I characters, or the decimal part more than D (characters are
 *     counted, not digits: blanks and signs count);
 *   - the integer part reads as something that cannot be printed in I characters (I = 0: in one):
 *     an exponent that makes the value too long ("1e9" with I = 5, "1e300"), "inf", "infinity"
 *     or "nan" in any case.
 * Neither pointer may be null. `output` may be the text's own buffer or overlap it: the text is
 * read whole before anything is written, so EditValor(buf, buf, 13, 2) on "12,34" gives
 * "000000000001234". Nothing is ever written beyond I + D + 1 bytes (D + 2 when I is 0), whatever
 * the text; `text` is read up to its terminator and never written.
 *
 * Thread safety: uses only its arguments; may be called from any number of threads at once. */
PDVKIT_API int PDVKIT_CALL EditValor(char *output, const char *text, unsigned char integer_width,
                                     unsigned char decimal_width);

/* TstValor()
 *
 * Accepts or rejects a typed amount. The text is edited with EditValor into an integer width of
 * 15 - D (computed in 8 bits) and `decimal_width` D decimals, so that the edited amount has 15
 * characters for D from 0 to 14; the edited amount is then read back as decimal text in the "C"
 * locale (a "." in a verbatim decimal part continues the number, a "," ends it) and compared with
 * the inclusive bounds `low` and `high`, which are in the smallest unit of the amount (the amount
 * times 10 to the power D): with D = 2, "12,34" is 1234, and accepting 1,00 to 50,00 needs the
 * bounds 100 and 5000.
 *
 * D = 15 is accepted like the others: the edited amount is then "0" and the fifteen decimals (16
 * characters, which the working buffer holds) and its value is the amount times 10 to the 15th.
 * Any D above 15 is refused.
 *
 * Returns 1 when the text edits and its value lies within the bounds; 0 when EditValor refuses
 * the text, when the value is outside, or when a bound is NaN. The two kinds of 0 cannot be told
 * apart.
 *
 * `text` must not be null; it is read up to its terminator and never written.
 *
 * Thread safety: as EditValor. */
PDVKIT_API int PDVKIT_CALL TstValor(const char *text, unsigned char decimal_width, double low,
                                    double high);

/* OutOfRange()
 *
 * Returns 1 when `value` is outside the inclusive range `low` to `high`, 0 when it is inside. A
 * value equal to either bound is inside; when `low` is greater than `high` every value is outside.
 * A NaN value or bound counts as outside.
 *
 * Thread safety: keeps no state; may be called from any number of threads at once. */
PDVKIT_API int PDVKIT_CALL OutOfRange(double value, double low, double high);

/* Format()
 *
 * Lays out an amount text with a decimal comma for display: leading zeros go (except one "0"
 * directly before the comma) and a "." goes in front of each complete group of three characters
 * counted leftwards from the first comma, except at the very front. "0012345,67" gives
 * "12.345,67", "00,50" gives "0,50". Nothing after the first comma changes; no character is
 * checked ("1.234,56" gives "1..234,56").
 *
 * A text without "," gives the constant mask "###.###.###,##" (the same read-only object on every
 * call), whatever its length.
 *
 * The result holds at most 19 characters. A text with a comma that is longer than 19 characters,
 * or whose result would be longer than 19 ("1234567890123,45" would need 20), is refused with
 * the empty text "". With two decimals every amount up to 999.999.999.999,99 fits.
 *
 * Returns a pointer to the calling thread's result buffer (see the top of this header), or to the
 * mask; never null. `text` must not be null; it is read up to its terminator and never written,
 * and it may be a text that a routine of this header returned, this one's included.
 *
 * Thread safety: may be called from any number of threads at once; each has its own result. */
PDVKIT_API const char *PDVKIT_CALL Format(const char *text);

/* FormatValor()
 *
 * Places an amount typed as digits and an optional decimal comma ("1234,56") into the fixed
 * 22-character amount layout "000.000.000.000.000,00", the input of Extenso: the integer part
 * (the text before the first ",", or the whole text) right-aligned into the fifteen digit
 * positions, stepping over the dots; at most two characters after the comma into the centavos,
 * with no rounding ("1234,567" gives ",56", "1234,5" gives ",50"). Characters are copied as they
 * are, without any check ("12a,b" gives "000.000.000.000.12a,b0"); only "," separates.
 *
 * An integer part longer than 15 characters does not fit the layout and is refused with the empty
 * text "" (which Extenso refuses in turn), rather than cut to some other amount.
 *
 * Returns a pointer to the calling thread's layout buffer (see the top of this header); never
 * null. `text` must not be null; it is read up to its terminator and never written, and it may be
 * a text that a routine of this header returned, this one's included.
 *
 * Thread safety: may be called from any number of threads at once; each has its own result. */
PDVKIT_API const char *PDVKIT_CALL FormatValor(const char *text);

/* Extenso()
 *
 * Writes an amount given in the 22-character amount layout "000.000.000.000.000,00" (as
 * FormatValor makes it: trillions, billions, millions, thousands and units groups, two centavo
 * digits) in upper-case Portuguese words without accents, in reais and centavos, followed by one
 * blank: "000.000.001.234.567,89" gives "UM MILHAO E DUZENTOS E TRINTA E QUATRO MIL E QUINHENTOS E
 * SESSENTA E SETE REAIS E OITENTA E NOVE CENTAVOS ". Groups and the words inside a group are
 * joined by " E "; zero groups leave no trace; the group of exactly one hundred is the lower-case
 * "cem" ("cem MIL REAIS "); " REAL" stands only for an integer part of exactly one, " CENTAVO"
 * only for one centavo; whole millions and above read "... DE REAIS". A zero amount gives " ".
 *
 * The characters at positions 3, 7, 11 and 15 are not checked, but they take part in the
 * comparisons: anything but "." at 15 drops the " DE", anything but "." at 3, 7, 11 or 15 makes
 * an integer part of one read " REAIS". The character at 19 is never read.
 *
 * A text that is not an amount layout is refused with the empty text "" (a valid amount never
 * gives an empty result): a null pointer, a text of any length other than 22 characters, or one
 * with anything but "0" to "9" in a digit position. Nothing is read past the text's terminator.
 *
 * Returns a pointer to the calling thread's result buffer (see the top of this header); never
 * null. `layout` is read no further than its terminator and never written, and it may be a text
 * that a routine of this header returned, this one's included. The result is at most 243
 * characters; the buffer holds 255 and a terminator, and nothing is written beyond it.
 *
 * Thread safety: may be called from any number of threads at once; each has its own result. */
PDVKIT_API const char *PDVKIT_CALL Extenso(const char *layout);

/* pdvkit_amount_layout()
 *
 * Extension: reads an amount as people type it and places it into the 22-character amount layout
 * "000.000.000.000.000,00" that Extenso takes. One reading for every program: digits with at most
 * one decimal separator, "," or "." ("1234,56" and "1234.56" alike), and thousands dots only with
 * a decimal comma, in groups of three after a first group of one to three digits ("1.234,56").
 * A "." without a "," is the decimal separator, so "1.234" has three decimals and is refused.
 * One or two decimals ("2,5" gives ",50"), or none; leading zeros do not count towards the fifteen
 * integer digits ("0001234" is 1234). ",5" and ".5" are fifty centavos.
 *
 * Returns 0 when `layout` holds the 22 characters and a terminator. Otherwise returns why the text
 * is refused, one of the PDVKIT_AMOUNT_* values below, and leaves `layout` the empty text ""
 * (which Extenso refuses in turn). Nothing is written beyond the 23 bytes of `layout`, whatever the
 * text. A null `text` is refused as not an amount; a null `layout` is refused in the same way, and
 * nothing is written.
 *
 * `text` is read up to its terminator; it may lie in `layout` (see the top of this header).
 *
 * Thread safety: uses only its arguments; may be called from any number of threads at once. */
#define PDVKIT_AMOUNT_NOT_AN_AMOUNT 1     /* no digit, or not only digits, "," and "." ("12a") */
#define PDVKIT_AMOUNT_TWO_COMMAS 2        /* more than one decimal comma ("1,2,3") */
#define PDVKIT_AMOUNT_DOT_AFTER_COMMA 3   /* a "." after the decimal comma ("1,234.56") */
#define PDVKIT_AMOUNT_MISPLACED_DOT 4     /* a "." where no thousands group ends ("12.34,56") */
#define PDVKIT_AMOUNT_TWO_DOTS 5          /* more than one "." and no decimal comma ("1.234.567") */
#define PDVKIT_AMOUNT_NO_DECIMALS 6       /* no digit after the decimal separator ("12,") */
#define PDVKIT_AMOUNT_TOO_MANY_DECIMALS 7 /* more than two decimals ("1,234", "1.234") */
#define PDVKIT_AMOUNT_TOO_LARGE 8         /* more than fifteen integer digits */
PDVKIT_API int PDVKIT_CALL pdvkit_amount_layout(const char *text, char layout[23]);

PDVKIT_EXTERN_C_END

#endif /* PDVKIT_MONEY_H_ */
