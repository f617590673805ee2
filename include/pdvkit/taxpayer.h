/* CPF and CNPJ check digits. Every routine returns 1 when the number is invalid, 0 when valid. */
#ifndef PDVKIT_TAXPAYER_H_
#define PDVKIT_TAXPAYER_H_

#include "pdvkit/export.h"

PDVKIT_EXTERN_C_BEGIN

PDVKIT_API int PDVKIT_CALL chk_cpf(const char *text);
PDVKIT_API int PDVKIT_CALL chk_cgc(const char *text);
PDVKIT_API int PDVKIT_CALL ErroCNPJCPF(const char *text);
/* Extension: like ErroCNPJCPF, for the alphanumeric CNPJ. */
PDVKIT_API int PDVKIT_CALL ErroCNPJCPFAlfa(const char *text);

PDVKIT_EXTERN_C_END

#endif /* PDVKIT_TAXPAYER_H_ */
