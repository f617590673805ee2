/* Hex digit text, packed BCD and bit-flag conversions. */
#ifndef PDVKIT_HEXBCD_H_
#define PDVKIT_HEXBCD_H_

#include "pdvkit/export.h"

PDVKIT_EXTERN_C_BEGIN

PDVKIT_API void PDVKIT_CALL ASC2Bin(unsigned char *destination, const char *text, int count);
PDVKIT_API void PDVKIT_CALL Bin2ASC(char *destination, const unsigned char *bytes, int count);
PDVKIT_API void PDVKIT_CALL Str2BCD(char *text, unsigned char *length);
PDVKIT_API void PDVKIT_CALL BCD2Str(char *buffer, unsigned char count);
PDVKIT_API int PDVKIT_CALL isON(const unsigned char *bitmap, int flag);

PDVKIT_EXTERN_C_END

#endif /* PDVKIT_HEXBCD_H_ */
