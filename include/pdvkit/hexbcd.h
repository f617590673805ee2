/* Hex digit text, packed BCD and bit-flag conversions.
 *
 * Hex digit text is "0"-"9" and "A"-"F", most significant half of each byte first; packed BCD
 * holds two digits a byte, the first in the high half ("0150" packs to 0x01 0x50). The routines
 * keep no state, allocate nothing and report no error.
 *
 * Shared memory: ASC2Bin and Bin2ASC may be given a destination that is the source or overlaps it
 * in any way (to convert in place, for example); the result is the one that a copy of the source,
 * taken before anything is written, would give. */
#ifndef PDVKIT_HEXBCD_H_
#define PDVKIT_HEXBCD_H_

#include "pdvkit/export.h"

PDVKIT_EXTERN_C_BEGIN

/* ASC2Bin()
 *
 * Packs `count` hex digit characters of `text` into (count + 1) / 2 bytes at `destination`, two
 * digits a byte; an odd count leaves the low half of the last byte 0. A character above "9"
 * (compared as a signed byte) is worth its code minus 55, any other its code minus 48, modulo 256:
 * upper-case digits convert exactly; a lower-case letter is right as the first digit of a pair but
 * sets 0x20 as the second ("ab" gives 0xAB, "0a" gives 0x2A). Nothing checks for hex digits.
 *
 * Exactly `count` characters are read, terminator or not, and exactly (count + 1) / 2 bytes are
 * written, with no terminator. A count of 0 or below reads and writes nothing; otherwise neither
 * pointer may be null. The two areas may overlap (see the top of this header).
 *
 * Thread safety: calls on different destinations may run at once on any threads. */
PDVKIT_API void PDVKIT_CALL ASC2Bin(unsigned char *destination, const char *text, int count);

/* Bin2ASC()
 *
 * Writes `count` upper-case hex digits of the bytes at `bytes` to `destination`, high half first;
 * an odd count ends with the high half of the last byte.
 *
 * Exactly (count + 1) / 2 bytes are read and exactly `count` characters written, with no
 * terminator. A count of 0 or below reads and writes nothing; otherwise neither pointer may be
 * null. The two areas may overlap (see the top of this header).
 *
 * Thread safety: calls on different destinations may run at once on any threads. */
PDVKIT_API void PDVKIT_CALL Bin2ASC(char *destination, const unsigned char *bytes, int count);

/* Str2BCD()
 *
 * Packs the digit text `text` in place. An odd-length text first gets a leading "0". The packed
 * bytes, zero bytes included, overwrite the start of the text; no terminator follows them, and the
 * bytes behind keep what stood there. `*length` receives the number of packed bytes. "A"-"F" pack
 * like hex digits; nothing checks for decimal digits.
 *
 * Neither pointer may be null. `length` is written last, so a `length` inside the buffer holds the
 * length afterwards. The buffer must hold strlen(text) + 1 bytes, and one more for an odd length
 * (the leading "0"); nothing beyond that is written. The text holds at most 24 characters: a
 * longer one is refused, with `*length` 0 and the text unchanged (as for the empty text).
 *
 * Thread safety: calls on different texts may run at once on any threads. */
PDVKIT_API void PDVKIT_CALL Str2BCD(char *text, unsigned char *length);

/* BCD2Str()
 *
 * Unpacks the first `count` bytes of `buffer` into 2 x count upper-case hex digits and a
 * terminator, written over the buffer. A count of 0 gives the empty text.
 *
 * `buffer` must not be null and must hold 2 x count + 1 bytes; exactly those are written. `count`
 * is at most 11: a larger count is refused with the empty text (only buffer[0] is written).
 *
 * Thread safety: calls on different buffers may run at once on any threads. */
PDVKIT_API void PDVKIT_CALL BCD2Str(char *buffer, unsigned char count);

/* isON()
 *
 * Tests flag `flag` of `bitmap`, where flag 1 is the most significant bit of byte 0, flag 8 its
 * least significant bit and flag 9 the most significant bit of byte 1. Returns 0 when the flag is
 * clear, nonzero when it is set: the bit's value (64 ... 1) for the second to eighth flag of a
 * byte and -128 for the first (the mask taken as a signed byte). Test the result for nonzero.
 *
 * A flag number below 1 names no flag: the result is 0 and nothing is read. Otherwise `bitmap`
 * must not be null and must hold the flag's byte, (flag - 1) / 8, which is the only byte read.
 * Nothing is written.
 *
 * Thread safety: may run on any thread, at the same time as other calls that only read
 * `bitmap`. */
PDVKIT_API int PDVKIT_CALL isON(const unsigned char *bitmap, int flag);

PDVKIT_EXTERN_C_END

#endif /* PDVKIT_HEXBCD_H_ */
