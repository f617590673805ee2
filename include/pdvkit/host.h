/* Host utilities: keyboard injection and the two-text sum. */
#ifndef PDVKIT_HOST_H_
#define PDVKIT_HOST_H_

#include <stdint.h>

#include "pdvkit/export.h"

PDVKIT_EXTERN_C_BEGIN

PDVKIT_API void PDVKIT_CALL StuffKbd(const char *text);
/* Scramble: adds the characters of `first`, each a signed byte (-128 to 127), to the low 16 bits
 * of *value, and those of `second` to the high 16 bits, each half modulo 65536 with no carry from
 * one half into the other. The sums start from the value passed in: nothing is cleared, so two
 * calls add twice; an empty text leaves its half unchanged. Each text counts up to 255 characters:
 * a longer text is summed over its first 255, and nothing past them is read. Keeps no state; may
 * be called from any thread. */
PDVKIT_API void PDVKIT_CALL Scramble(const char *first, const char *second, uint32_t *value);

PDVKIT_EXTERN_C_END

#endif /* PDVKIT_HOST_H_ */
