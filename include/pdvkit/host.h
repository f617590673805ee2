/* Host utilities: keyboard injection and the two-text sum. */
#ifndef PDVKIT_HOST_H_
#define PDVKIT_HOST_H_

#include <stdint.h>

#include "pdvkit/export.h"

PDVKIT_EXTERN_C_BEGIN

PDVKIT_API void PDVKIT_CALL StuffKbd(const char *text);
PDVKIT_API void PDVKIT_CALL Scramble(const char *first, const char *second, uint32_t *value);

PDVKIT_EXTERN_C_END

#endif /* PDVKIT_HOST_H_ */
