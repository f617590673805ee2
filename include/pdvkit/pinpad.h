/* The PIN pad link as plain functions: one current pad per process, plus the check character and
 * the platform-family test. The classes behind them are in <pdvkit/pdvkit.hpp>. */
#ifndef PDVKIT_PINPAD_H_
#define PDVKIT_PINPAD_H_

#include <stdint.h>

#include "pdvkit/export.h"

#ifdef __cplusplus
class VERProtPinPad;
#else
typedef struct VERProtPinPad VERProtPinPad;
#endif

/* PIN pad status values. */
#define PDVKIT_PP_OK 0x0000u
#define PDVKIT_PP_WRITE_FAILED 0x3008u
#define PDVKIT_PP_NO_ANSWER 0x3009u
#define PDVKIT_PP_NAK_RECEIVED 0x3201u

PDVKIT_EXTERN_C_BEGIN

PDVKIT_API int PDVKIT_CALL IsNT(void);
PDVKIT_API char PDVKIT_CALL LRC(uint32_t length, char *data);

PDVKIT_API VERProtPinPad *PDVKIT_CALL VerifoneOpen(int32_t port_number);
PDVKIT_API uint16_t PDVKIT_CALL VerifoneComando(char *command, char *answer, uint32_t timeout_ms,
                                                uint8_t *answer_length);
PDVKIT_API void PDVKIT_CALL VerifoneClose(void);

PDVKIT_EXTERN_C_END

#endif /* PDVKIT_PINPAD_H_ */
