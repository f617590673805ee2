/* In-place string editing, tests, and fixed-length fields turned into texts and integers.
 *
 * A text is a NUL-terminated run of 8-bit characters in a buffer that the caller owns; characters
 * are compared byte for byte, 0x80 to 0xFF included. Positions, counts and lengths declared as
 * `unsigned char` count 0 to 255: a caller's 259 arrives as 3.
 *
 * None of these routines allocates, keeps state or reports an error. Calls on different texts may
 * run on any number of threads at once; a text that one call edits must not be used by another
 * call at the same time. */
#ifndef PDVKIT_TEXT_H_
#define PDVKIT_TEXT_H_

#include "pdvkit/export.h"

PDVKIT_EXTERN_C_BEGIN

/* StrIns: inserts the text `insert` (without its terminator) into `text` at `position`, moving the
 * rest of `text`, terminator included, to the right. The buffer of `text` must hold
 * strlen(text) + strlen(insert) + 1 bytes. An empty `insert` changes nothing; a position equal to
 * the length appends. A position past the end of the text also appends (the text is never left
 * with a gap, and the grown text needs no more room than any other insert). `insert` must not
 * overlap the buffer of `text`. */
PDVKIT_API void PDVKIT_CALL StrIns(char *text, unsigned char position, const char *insert);

/* StrDel: deletes `count` characters of `text` from `position` on, moving the rest, terminator
 * included, to the left; the bytes behind the new terminator keep what the move left there. A
 * count of 0 changes nothing. When position + count reaches past the end, everything from
 * `position` to the end is deleted; a position at or past the end deletes nothing. Nothing behind
 * the terminator is read or written. */
PDVKIT_API void PDVKIT_CALL StrDel(char *text, unsigned char position, unsigned char count);

/* StrPos: the offset of the first character of `text` equal to `c`, or -1 when there is none. For
 * `c` = NUL, the offset of the terminator (the text's length). The result is a full int. */
PDVKIT_API int PDVKIT_CALL StrPos(const char *text, char c);

/* RTrim: replaces every trailing occurrence of `c` by a NUL byte; what stands before does not
 * move. LTrim: removes every leading occurrence of `c`, moving the rest to the left. Trim: removes
 * every occurrence of `c`, wherever it stands ("**AB*C**" with '*' gives "ABC"), at any offset of
 * the text. For `c` = NUL the three change nothing; an empty text stays empty. */
PDVKIT_API void PDVKIT_CALL RTrim(char *text, char c);
PDVKIT_API void PDVKIT_CALL LTrim(char *text, char c);
PDVKIT_API void PDVKIT_CALL Trim(char *text, char c);

/* StrBlank: 1 when `text` holds only blanks (0x20) or nothing, else 0. A tab is not a blank. */
PDVKIT_API int PDVKIT_CALL StrBlank(const char *text);

/* StrChange: replaces each character equal to `from` by `to`, over the whole text as it stood when
 * the call began. With `to` = NUL the text ends at the first replaced character, and the later
 * occurrences become NUL bytes as well. `from` = NUL changes nothing. */
PDVKIT_API void PDVKIT_CALL StrChange(char *text, char from, char to);

/* StrNum: 1 when every character is a decimal digit "0" to "9" (or the text is empty), else 0.
 * Signs, blanks, separators, control characters and bytes 0x80 to 0xFF give 0. */
PDVKIT_API int PDVKIT_CALL StrNum(const char *text);

/* StrPrintable: 1 when every character lies in 0x20 (blank) to 0x7E ("~") (or the text is empty),
 * else 0. */
PDVKIT_API int PDVKIT_CALL StrPrintable(const char *text);

/* Chr2Str: copies exactly `len` bytes of `field`, NUL bytes included, to `destination` and writes
 * a terminator at destination[len]. `field` must hold `len` readable bytes and `destination`
 * len + 1 bytes. A len of 0 gives the empty text. */
PDVKIT_API void PDVKIT_CALL Chr2Str(char *destination, const char *field, unsigned char len);

/* Chr2Int: the decimal value of the first `len` bytes of `field` (which need not be terminated):
 * leading white space (blank, \t, \n, \v, \f, \r) skipped, one optional "+" or "-", then digits up
 * to the first non-digit (a NUL byte inside the field ends the number). No digit gives 0. The
 * value wraps modulo 2^32 without an overflow check ("2147483648" gives INT_MIN). `len` is at most
 * 11; a larger len is cut to 11, and only the first 11 bytes of the field are read. */
PDVKIT_API int PDVKIT_CALL Chr2Int(const char *field, unsigned char len);

PDVKIT_EXTERN_C_END

#endif /* PDVKIT_TEXT_H_ */
