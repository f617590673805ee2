/* Host utilities: keyboard injection, the two-text sum and the platform-family test. */
#ifndef PDVKIT_HOST_H_
#define PDVKIT_HOST_H_

#include <stdint.h>

#include "pdvkit/export.h"

PDVKIT_EXTERN_C_BEGIN

/* StuffKbd()
 *
 * Types `text` into the window that has the keyboard focus. Each character, taken as an unsigned
 * byte, is a Windows virtual-key code: that key goes down, then up, with no pause between events
 * and no Shift or other modifier pressed. So "0"-"9" press the digit keys and "A"-"Z" the letter
 * keys (what they type depends on Shift and Caps Lock at the time); blank the space bar, carriage
 * return (13) Enter, tab Tab, backspace (8) Backspace, escape (27) Esc; "a"-"i" the keypad's 1 to
 * 9 and "`" its 0; "p"-"z" F1 to F11; "." Delete, "," Print Screen, "-" Insert. Lower-case letters
 * therefore never type letters, and line feed (10) presses nothing. Codes that name no key (mouse
 * buttons, reserved codes) inject nothing. See docs/keyboard.md for the keys of every code.
 *
 * The text is read up to its terminator and no further, and is typed whole whatever its length
 * (on Linux, within the time limit below).
 * An empty text or a null pointer injects nothing. Nothing of the caller's is written.
 *
 * Nothing is reported: the routine returns when the events have been handed to the system (on
 * Linux, when the X server has taken them).
 *
 * Windows: the events go to the system input stream with keybd_event.
 * Linux: the events go through the XTEST extension to the X display named by DISPLAY, on a
 * connection opened for the call and closed before it returns; libX11 and libXtst are loaded on
 * first use. Without them, without a display or on a server without XTEST, nothing is injected
 * and the call returns at once. A key that the server's keymap lacks is skipped.
 *
 * Linux, time: a call returns within 2 s whatever the display does. The display must answer the
 * opening of a connection within 0.9 s (one that accepts and never answers gets nothing typed);
 * events the server has not taken 1.5 s after the first key are dropped, with the rest of the
 * text. The name lookup of a remote display's host is not bounded by this. A display that answers
 * the check and then stops answering while libX11 opens its own connection, a gap of well under
 * a millisecond on a local display, can still hold the call.
 *
 * Linux, a lost display: when the X server goes away during a call (killed, restarted, the
 * network gone), the call stops typing and returns; the library neither prints nor ends the
 * process. It does so with libX11's I/O error handlers: on each call it sets the process-wide
 * one (XSetIOErrorHandler) to a handler that answers for the library's own connection and passes
 * every other display to the handler that was there before, so a host's own connections are
 * handled as the host set them; a host that sets its handler later is chained behind the
 * library's on the next call. The library's connection also gets its own exit handler
 * (XSetIOErrorExitHandler). libX11 before 1.8 has no exit handler: there a server that dies
 * during a call ends the process as Xlib ends it for any lost connection, and a call that the
 * server stops answering after the check is not cut off.
 *
 * Thread safety: may be called from any thread; keys injected at the same time by other threads or
 * programs, or typed by a person, can interleave with the text's. On Linux each call has its own
 * connection and no call waits for another's (with libX11 before 1.8, which is not thread-safe
 * unless the host called XInitThreads, connections are opened and closed one at a time). */
PDVKIT_API void PDVKIT_CALL StuffKbd(const char *text);
/* Scramble()
 *
 * Adds the characters of `first`, each a signed byte (-128 to 127), to the low 16 bits of
 * `*value`, and those of `second` to the high 16 bits, each half modulo 65536 with no carry from
 * one half into the other. The sums start from the value passed in: nothing is cleared, so two
 * calls add twice; an empty text leaves its half unchanged.
 *
 * No pointer may be null; `first` and `second` may be the same text, and `value` may lie inside
 * either: both texts are read before `*value` is written, as copies of them would be. Each text
 * counts up to 255 characters: a longer text is summed over its first 255, and nothing past them
 * is read. Only `*value` is written.
 *
 * Thread safety: keeps no state; may be called from any thread. */
PDVKIT_API void PDVKIT_CALL Scramble(const char *first, const char *second, uint32_t *value);
/* The platform-family test: 1 when bit 31 of the system's version word is clear (the Windows NT
 * family, and Linux, which the library treats as such), 0 when it is set (Windows 95/98). The
 * serial port's reader thread chooses its loop by it. Keeps no state; thread safe. */
PDVKIT_API int PDVKIT_CALL IsNT(void);

PDVKIT_EXTERN_C_END

#endif /* PDVKIT_HOST_H_ */
