// The X side of keyboard injection: which X key each Win32 virtual-key code presses.
#ifndef PDVKIT_PLATFORM_POSIX_KEYBOARD_X11_H_
#define PDVKIT_PLATFORM_POSIX_KEYBOARD_X11_H_

#include <stdint.h>

namespace pdvkit {
namespace platform {

// The name of the X keysym (as XStringToKeysym spells it) of the key that virtual-key code `code`
// presses on Windows with a US layout, or null when X has no such key (mouse buttons, IME keys,
// reserved and unassigned codes). The result is a static string.
const char *keysym_name_for_virtual_key(uint8_t code);

}  // namespace platform
}  // namespace pdvkit

#endif  // PDVKIT_PLATFORM_POSIX_KEYBOARD_X11_H_
