/* Hex digit text, packed BCD and bit-flag conversions.
 *
 * Hex digit text is "0"-"9" and "A"-"F", most significant half of each byte first; packed BCD
 * holds two digits a byte, the first in the high half ("0150" packs to 0x01 0x50). The routines
 * keep no state and allocate nothing; calls on different buffers may run on any number of threads
 * at once. */
#ifndef PDVKIT_HEXBCD_H_
#define PDVKIT_HEXBCD_H_

#include "pdvkit/export.h"

PDVKIT_EXTERN_C_BEGIN

/* ASC2Bin: packs `count` hex digit characters of `text` into (count + 1) / 2 bytes at
 * `destination`, two digits a byte; an odd count leaves the low half of the last byte 0. Exactly
 * `count` characters are read, terminator or not, and no terminator is written. A character above
 * "9" (compared as a signed byte) is worth its code minus 55, any other its code minus 48, modulo
 * 256: upper-case digits convert exactly; a lower-case letter is right as the first digit of a
 * pair but sets 0x20 as the second ("ab" gives 0xAB, "0a" gives 0x2A). A count of 0 or below
 * writes nothing. */
PDVKIT_API void PDVKIT_CALL ASC2Bin(unsigned char *destination, const char *text, int count);

/* Bin2ASC: writes `count` upper-case hex digits of the bytes at `bytes` to `destination`, high half
 * first; reads (count + 1) / 2 bytes. No terminator is written. A count of 0 or below writes
 * nothing. */
PDVKIT_API void PDVKIT_CALL Bin2ASC(char *destination, const unsigned char *bytes, int count);

/* Str2BCD: packs the digit text in place. An odd-length text first gets a leading "0" (the buffer
 * must have room for it). The packed bytes, zero bytes included, overwrite the start of the text;
 * no terminator follows them, and the bytes behind keep what stood there. *length receives the
 * number of packed bytes. The text holds at most 24 characters: a longer text is refused, with
 * *length 0 and the text unchanged (as for the empty text). "A"-"F" pack like hex digits; nothing
 * checks for decimal digits. */
PDVKIT_API void PDVKIT_CALL Str2BCD(char *text, unsigned char *length);

/* BCD2Str: unpacks the first `count` bytes of `buffer` into 2 x count upper-case hex digits with a
 * terminator, written over the buffer (which must hold 2 x count + 1 bytes). `count` is at most 11;
 * a larger count is refused with the empty text (only buffer[0] is written). A count of 0 gives
 * the empty text. */
PDVKIT_API void PDVKIT_CALL BCD2Str(char *buffer, unsigned char count);

/* isON: tests flag `flag` of `bitmap`, where flag 1 is the most significant bit of byte 0, flag 8
 * its least significant bit and flag 9 the most significant bit of byte 1. Returns 0 when the flag
 * is clear, nonzero when it is set: the bit's value (64 ... 1) for the second to eighth flag of a
 * byte and -128 for the first (the mask taken as a signed byte). Test the result for nonzero. A
 * flag number below 1 names no flag: the result is 0 and nothing is read. The bitmap must hold the
 * byte of the flag. */
PDVKIT_API int PDVKIT_CALL isON(const unsigned char *bitmap, int flag);

PDVKIT_EXTERN_C_END

#endif /* PDVKIT_HEXBCD_H_ */
