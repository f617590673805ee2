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

/* The platform-family test: 1 when bit 31 of the system's version word is clear (the Windows NT
 * family, and Linux, which the library treats as such), 0 when it is set (Windows 95/98). The
 * serial port's reader thread chooses its loop by it. Keeps no state; thread safe. */
PDVKIT_API int PDVKIT_CALL IsNT(void);
/* The check character of a PIN pad packet: the XOR of the `length` bytes at `data` (not changed).
 * 0 for a length of 0 or a null `data`. Thread safe. */
PDVKIT_API char PDVKIT_CALL LRC(uint32_t length, char *data);

/* The flat pad functions keep one current pad for the whole process, unguarded: call them from one
 * thread at a time. The PIN pad on COM port n is found through the environment variable
 * PDVKIT_COM<n> (for example PDVKIT_COM1=/dev/ttyUSB0), otherwise /dev/ttyS<n-1>, on Linux; on
 * Windows it is COMn. */

/* Builds a pad on COM port `port_number` (its low 8 bits count; 1 is COM1) and makes it the current
 * pad. Returns it, or null (and no current pad) when no memory was available. Whether the port
 * opened is not reported: the first VerifoneComando shows it. A pad that was current before is
 * not closed and keeps its port: call VerifoneClose first. */
PDVKIT_API VERProtPinPad *PDVKIT_CALL VerifoneOpen(int32_t port_number);

/* One exchange with the current pad. Sets `*answer_length` to 0, sends `command` (NUL-terminated,
 * at most 509 characters) and, when `timeout_ms` is not 0, waits up to `timeout_ms` for the
 * answer to begin (0xFFFFFFFF: no limit), then acknowledges it and pauses 500 ms. With PDVKIT_PP_OK
 * and an answer read, `answer` (255 bytes: up to 254 and a NUL) holds the answer text and
 * `*answer_length` its length. On failure the status says why (PDVKIT_PP_WRITE_FAILED,
 * PDVKIT_PP_NO_ANSWER, PDVKIT_PP_NAK_RECEIVED), `*answer_length` is 0 and `answer` is untouched.
 * With `timeout_ms` 0 no answer is read and `answer` is untouched. With no current pad, or a null
 * `answer_length`, nothing is sent and the result is PDVKIT_PP_WRITE_FAILED. Blocks for the whole
 * exchange: at most five 1000 ms waits for the acknowledgement, then the answer's waits. */
PDVKIT_API uint16_t PDVKIT_CALL VerifoneComando(const char *command, char *answer,
                                                uint32_t timeout_ms, uint8_t *answer_length);

/* Destroys the current pad: its port is closed and its reader thread has ended when this returns.
 * Does nothing when there is no current pad. */
PDVKIT_API void PDVKIT_CALL VerifoneClose(void);

PDVKIT_EXTERN_C_END

#endif /* PDVKIT_PINPAD_H_ */
