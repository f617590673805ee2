// Line settings as termios holds them, both ways. Pure translation: no device is touched.
#ifndef PDVKIT_PLATFORM_POSIX_TERMIOS_SETTINGS_H_
#define PDVKIT_PLATFORM_POSIX_TERMIOS_SETTINGS_H_

#include <termios.h>

#include "pdvkit/line_settings.h"

namespace pdvkit {
namespace platform {

// Changes `tio` (the tty's attributes as read) to carry `settings`: raw mode (no line editing,
// echo, signals, translation or output processing), reads that return at once with what is
// queued, the speed, data bits, parity, stop bits, parity checking and the flow control that
// termios can express. False, with `tio` unchanged, for a speed termios does not have or a
// framing outside 5-8 data bits, parity 0-4 and stop bits 0-2 (one and a half only with 5 data
// bits, where the two-stop-bit setting sends one and a half).
bool apply_line_settings(const LineSettings &settings, termios *tio);

// The settings that `tio` describes, as far as termios holds them: the DSR flow, the DTR mode, the
// RTS mode other than handshake and the error character are not kept there and read as off.
LineSettings line_settings_from_termios(const termios &tio);

// How the modem lines follow the settings' DTR and RTS modes. RTS in handshake mode is the tty's
// own flow control (CRTSCTS) and is not driven by hand.
struct ModemLines {
  bool raise_dtr;
  bool drive_rts;
  bool raise_rts;
};
ModemLines modem_lines_for(const LineSettings &settings);

// Whether `now` (read back after a refused tcsetattr) holds everything of `wanted` but the
// framing: a pty stays at 8 data bits without parity whatever it is given, and the C library then
// reports the whole request as refused.
bool same_but_framing(const termios &wanted, const termios &now);

}  // namespace platform
}  // namespace pdvkit

#endif  // PDVKIT_PLATFORM_POSIX_TERMIOS_SETTINGS_H_
