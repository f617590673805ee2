/* Money amounts: editing and range test, display masks, amount in words. */
#ifndef PDVKIT_MONEY_H_
#define PDVKIT_MONEY_H_

#include "pdvkit/export.h"

PDVKIT_EXTERN_C_BEGIN

PDVKIT_API int PDVKIT_CALL EditValor(char *output, const char *text, unsigned char integer_width,
                                     unsigned char decimal_width);
PDVKIT_API int PDVKIT_CALL TstValor(const char *text, unsigned char decimal_width, double low,
                                    double high);
PDVKIT_API int PDVKIT_CALL OutOfRange(double value, double low, double high);

PDVKIT_API const char *PDVKIT_CALL Format(const char *text);
PDVKIT_API const char *PDVKIT_CALL FormatValor(const char *text);

PDVKIT_API const char *PDVKIT_CALL Extenso(const char *layout);

PDVKIT_EXTERN_C_END

#endif /* PDVKIT_MONEY_H_ */
