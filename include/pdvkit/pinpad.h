/* The PIN pad link as plain functions: one current pad per process, plus the check character.
 * The classes behind them are in <pdvkit/pdvkit.hpp>. */
#ifndef PDVKIT_PINPAD_H_
#define PDVKIT_PINPAD_H_

#include <stdint.h>

#include "pdvkit/export.h"
#include "pdvkit/pad_status.h"

#ifdef __cplusplus
class VERProtPinPad;
#else
typedef struct VERProtPinPad VERProtPinPad;
#endif

PDVKIT_EXTERN_C_BEGIN

/* The check character of a PIN pad packet: the XOR of the `length` bytes at `data` (not changed).
 * The result is 0 for a length of 0.
 *
 * `data` must hold `length` readable bytes; exactly those are read, and nothing is written. A null
 * `data` reads nothing and gives 0.
 *
 * Thread safety: keeps no state; may be called from any number of threads at once. */
PDVKIT_API char PDVKIT_CALL LRC(uint32_t length, char *data);

/* The flat pad functions below keep one current pad for the whole process, unguarded. The PIN pad
 * on COM port n is found through the environment variable PDVKIT_COM<n> (for example
 * PDVKIT_COM1=/dev/ttyUSB0), otherwise /dev/ttyS<n-1>, on Linux; on Windows it is COMn. */

/* VerifoneOpen()
 *
 * Builds a pad on COM port `port_number` (its low 8 bits count; 1 is COM1), opens the port and
 * makes the pad the current pad. Returns it, or null (and no current pad) when no memory was
 * available. The pad belongs to the library; a host destroys it only through VerifoneClose.
 *
 * Whether the port opened is not reported: the first VerifoneComando shows it. A pad that was
 * current before is not closed and keeps its port: call VerifoneClose first.
 *
 * Re-plug: a pad whose port did not open, or whose device went away later, tries once to open it
 * again at its next VerifoneComando, by the same port (a PDVKIT_COM<n> mapping is looked up again);
 * when it opens, the command goes on as usual, else it fails with PDVKIT_PP_WRITE_FAILED and
 * pdvkit_open_error says why. Nothing is retried in the background, and a command never waits
 * for a device to come back. PDVKIT_REOPEN=0 in the environment when VerifoneOpen runs turns this
 * off.
 *
 * Thread safety: VerifoneOpen, VerifoneComando and VerifoneClose share the current pad without a
 * lock; call them from one thread at a time. pdvkit_cancel_current may run on another thread, or
 * in a signal handler, at any time. */
PDVKIT_API VERProtPinPad *PDVKIT_CALL VerifoneOpen(int32_t port_number);

/* VerifoneComando()
 *
 * One exchange with the current pad. Sets `*answer_length` to 0, sends `command` (NUL-terminated,
 * at most PDVKIT_PP_COMMAND_MAX = 509 characters) and, when `timeout_ms` is not 0, waits up to
 * `timeout_ms` for the answer to begin (0xFFFFFFFF: no limit), then acknowledges it and pauses
 * 500 ms. Blocks for the whole exchange. Each of the five attempts at the command waits up to
 * 1000 ms for the acknowledgement once the packet has left the line (8.33 ms a character), and an
 * attempt that follows one ended by a byte from the pad first waits up to 2.14 s for the line to
 * go quiet: up to 5 x (1 s + the packet's line time) + 4 x 2.14 s for the command, 13.8 s for a
 * two-character one and 34.9 s for one of 509, then the answer's waits.
 *
 * With PDVKIT_PP_OK and an answer read, `answer` holds the answer text (up to
 * PDVKIT_PP_ANSWER_MAX = 254 characters and a NUL) and `*answer_length` its length. `answer` must
 * hold 255 bytes; nothing beyond the answer and its NUL is written. With `timeout_ms` 0 no answer
 * is read and `answer` is untouched.
 *
 * `command` is not changed; `answer` may be the same buffer as `command`, since the command has
 * gone out before the answer is written, but `answer_length` must not point into either.
 *
 * On failure the status says why (PDVKIT_PP_WRITE_FAILED, PDVKIT_PP_NO_ANSWER,
 * PDVKIT_PP_NAK_RECEIVED, PDVKIT_PP_CANCELLED after pdvkit_cancel_current), `*answer_length` is 0
 * and `answer` is untouched. With no current pad, a null `answer_length`, a null `command` or one
 * longer than 509 characters, nothing is sent and the result is PDVKIT_PP_WRITE_FAILED. With
 * `timeout_ms` not 0, a null `answer` is refused after the command went out: the result is then
 * PDVKIT_PP_NO_ANSWER and nothing is read.
 *
 * Thread safety: as VerifoneOpen. */
PDVKIT_API uint16_t PDVKIT_CALL VerifoneComando(const char *command, char *answer,
                                                uint32_t timeout_ms, uint8_t *answer_length);

/* pdvkit_cancel_current()
 *
 * Stops the VerifoneComando that runs on the current pad, as pdvkit_pad_cancel (in
 * <pdvkit/pad_handle.h>) stops a handle's command: it returns PDVKIT_PP_CANCELLED within 20 ms,
 * except that a packet on its way to the line is sent whole first and that a command whose
 * answer's ACK has been written returns PDVKIT_PP_OK (the cancel then cuts the 500 ms pause
 * short). No ACK or NAK is written after the cancel, and the next VerifoneComando first waits for
 * a quiet line. With no command running, or no current pad, it does nothing, and nothing is kept
 * for the next command (which may be an unrelated one begun long after).
 *
 * Thread safety: may run on any thread at any time, while VerifoneComando runs on another;
 * VerifoneClose waits for a cancel in progress before it destroys the pad. Async-signal-safe on
 * POSIX (atomic loads and stores and a write to the pad's wake-up pipe): a host may call it from a
 * SIGINT handler. */
PDVKIT_API void PDVKIT_CALL pdvkit_cancel_current(void);

/* VerifoneClose()
 *
 * Destroys the current pad: its port is closed and its reader thread has ended when this returns.
 * Does nothing when there is no current pad. A pdvkit_cancel_current in progress on another thread
 * is waited for first; one that comes later finds no current pad.
 *
 * Thread safety: as VerifoneOpen. */
PDVKIT_API void PDVKIT_CALL VerifoneClose(void);

PDVKIT_EXTERN_C_END

#endif /* PDVKIT_PINPAD_H_ */
