/* Extension: the PIN pad through a handle, for hosts that drive several pads at once (one on each
 * port, from different threads), and the library's version. The flat functions of
 * <pdvkit/pinpad.h> keep their one current pad beside these and do not see the handles. */
#ifndef PDVKIT_PAD_HANDLE_H_
#define PDVKIT_PAD_HANDLE_H_

#include <stdint.h>

#include "pdvkit/export.h"
#include "pdvkit/pad_status.h"

/* One open PIN pad: its port, its reader thread and its framing. Opaque to the host. */
typedef struct pdvkit_pad pdvkit_pad;

/* Why the last open on a thread failed, as pdvkit_open_error returns it.
 *   PDVKIT_OPEN_OK                the last open succeeded (or there was none)
 *   PDVKIT_OPEN_NOT_FOUND         no such device or COM port
 *   PDVKIT_OPEN_ACCESS_DENIED     the user may not open it
 *   PDVKIT_OPEN_BUSY              another program (or this one) holds it
 *   PDVKIT_OPEN_NOT_SERIAL        it exists but is not a serial device
 *   PDVKIT_OPEN_SETTINGS_REFUSED  it did not take the pad's line settings
 *   PDVKIT_OPEN_BAD_ARGUMENT      port out of range; null, empty or over-long name
 *   PDVKIT_OPEN_NO_RESOURCES      no memory or thread
 *   PDVKIT_OPEN_OTHER             anything else the system refused
 * PDVKIT_OPEN_MESSAGE_MAX is the longest message, in bytes, the NUL included. */
#define PDVKIT_OPEN_OK 0
#define PDVKIT_OPEN_NOT_FOUND 1
#define PDVKIT_OPEN_ACCESS_DENIED 2
#define PDVKIT_OPEN_BUSY 3
#define PDVKIT_OPEN_NOT_SERIAL 4
#define PDVKIT_OPEN_SETTINGS_REFUSED 5
#define PDVKIT_OPEN_BAD_ARGUMENT 6
#define PDVKIT_OPEN_NO_RESOURCES 7
#define PDVKIT_OPEN_OTHER 8
#define PDVKIT_OPEN_MESSAGE_MAX 512

PDVKIT_EXTERN_C_BEGIN

/* pdvkit_pad_open: opens the PIN pad on COM port `port` (1 is COM1; 0 to 255, where 0 has a device
 * only through PDVKIT_COM0 on Linux) at the pad's line settings and starts its reader thread. The
 * device is found as for VerifoneOpen: PDVKIT_COM<n> or /dev/ttyS<n-1> on Linux, COMn on Windows.
 *
 * Returns the handle, or null when the port is outside 0 to 255, when the device does not open
 * (missing, in use by this or another process, settings refused) or when no memory or thread was
 * available; nothing stays open then, and pdvkit_open_error says why. Any number of handles may be
 * open at once, each on its own port. May be called from any thread.
 *
 * Re-plug: when the device goes away (an adapter unplugged), the next pdvkit_pad_command on the
 * handle tries once to open it again by the same port (a PDVKIT_COM<n> mapping is looked up
 * again) and goes on as usual when it opens; else it fails with PDVKIT_PP_WRITE_FAILED and
 * pdvkit_open_error on that thread says why. Nothing is retried in the background. PDVKIT_REOPEN=0
 * in the environment when the pad opens turns this off: every command after a departure then fails
 * with PDVKIT_PP_WRITE_FAILED, as it did before. */
PDVKIT_API pdvkit_pad *PDVKIT_CALL pdvkit_pad_open(int port);

/* pdvkit_pad_open_device: opens the PIN pad on the device named `device`, as pdvkit_pad_open opens
 * it on a port number.
 *   Linux: a path to a tty, links such as /dev/serial/by-id/... followed; "COM<n>" (any case)
 *   is COM port n as pdvkit_pad_open(n) finds it, n from 0 to 255.
 *   Windows: "COM<n>" for any n, in any case; a name after "\\.\"; or a path as CreateFileA
 *   takes it, in the ANSI code page.
 *   Both: a pad behind a serial device server, "tcp://HOST:PORT" (or "socket://HOST:PORT"), a
 *   raw port, and "rfc2217://HOST:PORT", Telnet's COM port option; HOST a name, an IPv4 address
 *   or an IPv6 address in brackets. The connection waits 3 s at most (the name's resolution is
 *   the system's, and not bounded), and a server that closes or resets it is a departure.
 * The device is opened exclusively: a second open of it, from this process or another, fails as
 * BUSY. Programs that open a port without locking it (a terminal program, ModemManager) are not
 * seen by the open.
 *
 * Returns the handle, or null when the device does not open, with the reason for
 * pdvkit_open_error on this thread: a null or empty `device`, or one of 4096 bytes or more, is
 * PDVKIT_OPEN_BAD_ARGUMENT. The line trace labels the pad with `device`, or "`device` = TTY" for
 * a link and the tty it leads to. May be called from any thread. A device that goes away is opened
 * again by `device`, as given, as pdvkit_pad_open says. */
PDVKIT_API pdvkit_pad *PDVKIT_CALL pdvkit_pad_open_device(const char *device);

/* pdvkit_open_error: the reason (PDVKIT_OPEN_*) of the last failed open on the calling thread, or
 * PDVKIT_OPEN_OK when the last open succeeded or there was none. Every open of a port counts:
 * pdvkit_pad_open, pdvkit_pad_open_device, VerifoneOpen (whose pad comes back either way), and a
 * VERProtPinPad or SerialPort opened directly.
 *
 * When `message` is not null and `size` is not 0, writes into it the message, cut to `size` bytes
 * with its NUL (PDVKIT_OPEN_MESSAGE_MAX holds any): one line of English in UTF-8 that names the
 * device, the system's code ("EBUSY", "ERROR_ACCESS_DENIED (5)") and what would help, for
 * example "cannot open /dev/ttyUSB0: permission denied (EACCES): it belongs to group dialout
 * (mode 0660) and user pdv is not in it: add the user to dialout, then log out and in again". It
 * never follows the locale. After a success the message is empty.
 *
 * A command on a pad whose device went away (or, for VerifoneComando, never opened) opens it
 * again, so pdvkit_open_error may change during pdvkit_pad_command and VerifoneComando.
 *
 * Thread safety: each thread has its own; opens on other threads do not change it. */
PDVKIT_API int PDVKIT_CALL pdvkit_open_error(char *message, uint32_t size);

/* pdvkit_open_system_error: the system's error of the open that pdvkit_open_error reports, errno
 * on Linux and GetLastError() on Windows; 0 when there is none (a success, a refused argument). A
 * device held through its lock by another open of this library reports EBUSY. */
PDVKIT_API int PDVKIT_CALL pdvkit_open_system_error(void);

/* pdvkit_trace_to: turns the line trace on from inside the program, for the pads opened after the
 * call; pads open already keep their own trace. `path` is opened (created, readable and writable
 * by its owner only, when missing) and checked at the call as PDVKIT_TRACE's file is; a relative
 * path is taken against the current folder now. A call overrides PDVKIT_TRACE for later opens,
 * and a null `path` turns the trace off for them even when the variable is set. Masking stays as
 * the environment sets it (PDVKIT_TRACE_CLEAR and PDVKIT_TRACE_MAX are read from it only). On
 * Windows `path` is in the ANSI code page, as CreateFileA takes it.
 *
 * Returns 0, or the system's error code (errno, GetLastError()) when the file is refused: the
 * setting is then left as it was. May be called from any thread, while pads open on others. */
PDVKIT_API int PDVKIT_CALL pdvkit_trace_to(const char *path);

/* pdvkit_pad_command: one exchange with `pad`, as VerifoneComando does with the current pad. Sets
 * `*length` to 0, sends `command` (NUL-terminated, at most PDVKIT_PP_COMMAND_MAX = 509 characters,
 * only read) and, when `timeout_ms` is not 0, waits up to `timeout_ms` for the answer to begin
 * (0xFFFFFFFF: no limit), then acknowledges it and pauses 500 ms.
 *
 * Returns PDVKIT_PP_OK with the answer text (0 to PDVKIT_PP_ANSWER_MAX = 254 bytes) and a NUL in
 * `answer`, which must hold 255 bytes, and its length in `*length`. With `timeout_ms` 0 no answer
 * is read and `answer` is neither read nor written (it may be null). On failure the status says why
 * (PDVKIT_PP_WRITE_FAILED, PDVKIT_PP_NO_ANSWER, PDVKIT_PP_NAK_RECEIVED, PDVKIT_PP_CANCELLED after
 * pdvkit_pad_cancel), `*length` is 0 and `answer` is untouched. A null `pad` or `length`, a null
 * `command`, a command longer than 509 characters, or a null `answer` with a `timeout_ms` other
 * than 0 are refused before anything is sent, with PDVKIT_PP_WRITE_FAILED (and `*length` 0 when
 * `length` is not null).
 *
 * `answer` and `command` may be the same buffer: the command has been sent before the answer is
 * written. Blocks for the whole exchange. Each of the five attempts at the command waits up to
 * 1000 ms for the acknowledgement once the packet has left the line (8.33 ms a character), and an
 * attempt that follows one ended by a byte from the pad first waits up to 2.14 s for the line to
 * go quiet: up to 5 x (1 s + the packet's line time) + 4 x 2.14 s for the command, 13.8 s for a
 * two-character one and 34.9 s for one of 509, then the answer's waits.
 *
 * Thread safety: a handle is used by one thread at a time; different handles may exchange at the
 * same time on different threads. pdvkit_pad_cancel is the one call that may reach a handle
 * while its command runs. */
PDVKIT_API uint16_t PDVKIT_CALL pdvkit_pad_command(pdvkit_pad *pad, const char *command,
                                                   char *answer, uint32_t timeout_ms,
                                                   uint8_t *length);

/* pdvkit_pad_cancel: stops the command that runs on `pad`, which then returns
 * PDVKIT_PP_CANCELLED, except where it has its answer already:
 *   - a packet on its way to the line is never cut: the command ends once its last byte has
 *     left (at most its line time, 4.3 s for 509 characters), so the pad never gets half a frame;
 *   - the waits for the acknowledgement, between attempts, for the answer's first byte and inside
 *     the answer end within 20 ms, and no ACK or NAK is written after the cancel. The pad may
 *     still be sending, so the next command on the handle first waits for a quiet line, as after
 *     a byte from the pad (40 ms, at most 2.14 s);
 *   - once the answer's ACK is written the command returns PDVKIT_PP_OK with its answer, and the
 *     cancel only cuts the 500 ms pause short.
 * A cancel when no command runs does nothing and is not kept: a cancel kept for later would end
 * the next command, which may be an unrelated one begun long after. A host that cancels on a
 * token or a signal and cannot tell whether the command has begun repeats the cancel every 10 ms
 * until the command has returned. A null `pad` does nothing.
 *
 * Thread safety: may run on any thread while the handle exists, and at the same time as
 * pdvkit_pad_command on it, but not during or after pdvkit_pad_close of it. Async-signal-safe on
 * POSIX (an atomic store and a write to the pad's wake-up pipe): a host may call it from a SIGINT
 * handler. On Windows the wait ends within one reader period (20 ms) of the call. */
PDVKIT_API void PDVKIT_CALL pdvkit_pad_cancel(pdvkit_pad *pad);

/* pdvkit_pad_close: closes the port of `pad` (its reader thread has ended when this returns) and
 * frees the handle, which must not be used again. A null `pad` does nothing. Must not run while
 * another thread uses the same handle, pdvkit_pad_cancel included: a host that cancels from
 * another thread or a signal handler stops doing so before it closes. */
PDVKIT_API void PDVKIT_CALL pdvkit_pad_close(pdvkit_pad *pad);

/* pdvkit_version: the library's version, "X.Y.Z" (for example "0.1.0"), a constant text of the
 * library's that stays valid while it is loaded; never null. Thread safe. */
PDVKIT_API const char *PDVKIT_CALL pdvkit_version(void);

PDVKIT_EXTERN_C_END

#endif /* PDVKIT_PAD_HANDLE_H_ */
