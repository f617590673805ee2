/* In-place string editing, tests, and fixed-length fields turned into texts and integers.
 *
 * A text is a NUL-terminated run of 8-bit characters in a buffer that the caller owns; characters
 * are compared byte for byte, 0x80 to 0xFF included. Positions, counts and lengths declared as
 * `unsigned char` count 0 to 255: a caller's 259 arrives as 3.
 *
 * None of these routines allocates, keeps state or reports an error, and none accepts a null
 * pointer.
 *
 * Shared memory: where a routine takes two buffers (StrIns, Chr2Str), they may be the same buffer
 * or overlap in any way; the result is the one that a copy of each input, taken before anything is
 * written, would give. */
#ifndef PDVKIT_TEXT_H_
#define PDVKIT_TEXT_H_

#include "pdvkit/export.h"

PDVKIT_EXTERN_C_BEGIN

/* StrIns()
 *
 * Inserts the text `insert` (without its terminator) into `text` at `position`, moving the rest of
 * `text`, terminator included, to the right. A position equal to the length appends, and so does
 * a position past the end: the text is never left with a gap. An empty `insert` changes nothing.
 *
 * Neither pointer may be null. `insert` may lie anywhere in the buffer of `text`, inside the text
 * or behind its terminator: the result is the one a copy of `insert` would give (StrIns(buf, 0,
 * buf + 1) on "ABCDEF" gives "BCDEFABCDEF"). The buffer of `text` must hold strlen(text) +
 * strlen(insert) + 1 bytes; nothing beyond them is written, whatever the position.
 *
 * Thread safety: calls on different texts may run at once on any threads; `text` must not be used
 * by another call while this one edits it. */
PDVKIT_API void PDVKIT_CALL StrIns(char *text, unsigned char position, const char *insert);

/* StrDel()
 *
 * Deletes `count` characters of `text` from `position` on, moving the rest, terminator included,
 * to the left. When position + count reaches past the end, everything from `position` to the end
 * is deleted; a position at or past the end, or a count of 0, deletes nothing.
 *
 * `text` must not be null. Only the bytes up to the old terminator are written; the bytes behind
 * the new terminator keep what the move left there, and nothing behind the old one is read.
 *
 * Thread safety: as StrIns. */
PDVKIT_API void PDVKIT_CALL StrDel(char *text, unsigned char position, unsigned char count);

/* StrPos()
 *
 * Returns the offset of the first character of `text` equal to `c`, or -1 when there is none. For
 * `c` = NUL it returns the offset of the terminator (the text's length). The result is a full int,
 * right for texts longer than 255 characters.
 *
 * `text` must not be null; it is read up to its terminator and never written.
 *
 * Thread safety: may run on any thread, at the same time as other calls that only read `text`. */
PDVKIT_API int PDVKIT_CALL StrPos(const char *text, char c);

/* RTrim()
 *
 * Replaces every trailing occurrence of `c` by a NUL byte; what stands before does not move. For
 * `c` = NUL, or an empty text, nothing changes.
 *
 * `text` must not be null. Only bytes before the old terminator are written.
 *
 * Thread safety: as StrIns. */
PDVKIT_API void PDVKIT_CALL RTrim(char *text, char c);

/* LTrim()
 *
 * Removes every leading occurrence of `c`, moving the rest, terminator included, to the left. For
 * `c` = NUL, or an empty text, nothing changes.
 *
 * `text` must not be null. Only bytes up to the old terminator are written.
 *
 * Thread safety: as StrIns. */
PDVKIT_API void PDVKIT_CALL LTrim(char *text, char c);

/* Trim()
 *
 * Removes every occurrence of `c`, wherever it stands and at any offset of the text ("**AB*C**"
 * with '*' gives "ABC"), closing the gaps. For `c` = NUL, or an empty text, nothing changes.
 *
 * `text` must not be null. Only bytes up to the old terminator are written.
 *
 * Thread safety: as StrIns. */
PDVKIT_API void PDVKIT_CALL Trim(char *text, char c);

/* StrBlank()
 *
 * Returns 1 when `text` holds only blanks (0x20) or nothing, else 0. A tab is not a blank.
 *
 * `text` must not be null; it is read up to its terminator and never written.
 *
 * Thread safety: as StrPos. */
PDVKIT_API int PDVKIT_CALL StrBlank(const char *text);

/* StrChange()
 *
 * Replaces each character equal to `from` by `to`, over the whole text as it stood when the call
 * began. With `to` = NUL the text ends at the first replaced character, and the later occurrences
 * become NUL bytes as well. `from` = NUL changes nothing.
 *
 * `text` must not be null. Only bytes before the old terminator are written.
 *
 * Thread safety: as StrIns. */
PDVKIT_API void PDVKIT_CALL StrChange(char *text, char from, char to);

/* StrNum()
 *
 * Returns 1 when every character is a decimal digit "0" to "9" (or the text is empty), else 0.
 * Signs, blanks, separators, control characters and bytes 0x80 to 0xFF give 0.
 *
 * `text` must not be null; it is read up to its terminator and never written.
 *
 * Thread safety: as StrPos. */
PDVKIT_API int PDVKIT_CALL StrNum(const char *text);

/* StrPrintable()
 *
 * Returns 1 when every character lies in 0x20 (blank) to 0x7E ("~") (or the text is empty),
 * else 0.
 *
 * `text` must not be null; it is read up to its terminator and never written.
 *
 * Thread safety: as StrPos. */
PDVKIT_API int PDVKIT_CALL StrPrintable(const char *text);

/* Chr2Str()
 *
 * Copies exactly `len` bytes of the fixed-length field `field`, NUL bytes included, to
 * `destination` and writes a terminator at destination[len]. A len of 0 gives the empty text.
 *
 * Neither pointer may be null. The two may overlap: the field is read whole before anything is
 * written (Chr2Str(f, f + 2, 5) on "ABCDEFG" gives "CDEFG"). `field` must hold `len` readable
 * bytes and `destination` len + 1 bytes; exactly those are read and written.
 *
 * Thread safety: calls on different destinations may run at once on any threads. */
PDVKIT_API void PDVKIT_CALL Chr2Str(char *destination, const char *field, unsigned char len);

/* Chr2Int()
 *
 * Returns the decimal value of the first `len` bytes of the fixed-length field `field`, which need
 * not be terminated: leading white space (blank, \t, \n, \v, \f, \r) is skipped, then one optional
 * "+" or "-", then digits up to the first non-digit (a NUL byte inside the field ends the number).
 * No digit gives 0. There is no overflow check: the value wraps modulo 2^32 ("2147483648" gives
 * INT_MIN).
 *
 * `field` must not be null. At most 11 bytes are read: a larger len is cut to 11. Nothing of the
 * caller's is written.
 *
 * Thread safety: may run on any thread, at the same time as other calls that only read `field`. */
PDVKIT_API int PDVKIT_CALL Chr2Int(const char *field, unsigned char len);

PDVKIT_EXTERN_C_END

#endif /* PDVKIT_TEXT_H_ */
