/* Extension: the PIN pad through a handle, for hosts that drive several pads at once (one on each
 * port, from different threads), and the library's version. The flat functions of
 * <pdvkit/pinpad.h> keep their one current pad beside these and do not see the handles. */
#ifndef PDVKIT_PAD_HANDLE_H_
#define PDVKIT_PAD_HANDLE_H_

#include <stdint.h>

#include "pdvkit/export.h"

/* One open PIN pad: its port, its reader thread and its framing. Opaque to the host. */
typedef struct pdvkit_pad pdvkit_pad;

PDVKIT_EXTERN_C_BEGIN

/* pdvkit_pad_open: opens the PIN pad on COM port `port` (1 is COM1; 0 to 255, where 0 has a device
 * only through PDVKIT_COM0 on Linux) at the pad's line settings and starts its reader thread. The
 * device is found as for VerifoneOpen: PDVKIT_COM<n> or /dev/ttyS<n-1> on Linux, COMn on Windows.
 *
 * Returns the handle, or null when the port is outside 0 to 255, when the device does not open
 * (missing, in use by this or another process, settings refused) or when no memory or thread was
 * available; nothing stays open then. Any number of handles may be open at once, each on its own
 * port. May be called from any thread. */
PDVKIT_API pdvkit_pad *PDVKIT_CALL pdvkit_pad_open(int port);

/* pdvkit_pad_command: one exchange with `pad`, as VerifoneComando does with the current pad. Sets
 * `*length` to 0, sends `command` (NUL-terminated, at most 509 characters, only read) and, when
 * `timeout_ms` is not 0, waits up to `timeout_ms` for the answer to begin (0xFFFFFFFF: no limit),
 * then acknowledges it and pauses 500 ms.
 *
 * Returns PDVKIT_PP_OK with the answer text (0 to 254 bytes) and a NUL in `answer`, which must hold
 * 255 bytes, and its length in `*length`. With `timeout_ms` 0 no answer is read and `answer` is
 * neither read nor written (it may be null). On failure the status says why
 * (PDVKIT_PP_WRITE_FAILED, PDVKIT_PP_NO_ANSWER, PDVKIT_PP_NAK_RECEIVED), `*length` is 0 and
 * `answer` is untouched. A null `pad` or `length`, a null `command`, a command longer than 509
 * characters, or a null `answer` with a `timeout_ms` other than 0 are refused before anything is
 * sent, with PDVKIT_PP_WRITE_FAILED (and `*length` 0 when `length` is not null).
 *
 * `answer` and `command` may be the same buffer: the command has been sent before the answer is
 * written. Blocks for the whole exchange. Each of the five attempts at the command waits up to
 * 1000 ms for the acknowledgement once the packet has left the line (8.33 ms a character), and an
 * attempt that follows one ended by a byte from the pad first waits up to 2.14 s for the line to
 * go quiet: up to 5 x (1 s + the packet's line time) + 4 x 2.14 s for the command, 13.8 s for a
 * two-character one and 34.9 s for one of 509, then the answer's waits.
 *
 * Thread safety: a handle is used by one thread at a time; different handles may exchange at the
 * same time on different threads. */
PDVKIT_API uint16_t PDVKIT_CALL pdvkit_pad_command(pdvkit_pad *pad, const char *command,
                                                   char *answer, uint32_t timeout_ms,
                                                   uint8_t *length);

/* pdvkit_pad_close: closes the port of `pad` (its reader thread has ended when this returns) and
 * frees the handle, which must not be used again. A null `pad` does nothing. Must not run while
 * another thread uses the same handle. */
PDVKIT_API void PDVKIT_CALL pdvkit_pad_close(pdvkit_pad *pad);

/* pdvkit_version: the library's version, "X.Y.Z" (for example "0.1.0"), a constant text of the
 * library's that stays valid while it is loaded; never null. Thread safe. */
PDVKIT_API const char *PDVKIT_CALL pdvkit_version(void);

PDVKIT_EXTERN_C_END

#endif /* PDVKIT_PAD_HANDLE_H_ */
