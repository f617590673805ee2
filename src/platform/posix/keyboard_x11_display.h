// Where the X display named by DISPLAY listens, and whether it answers, checked with a deadline
// before Xlib is let near it.
#ifndef PDVKIT_PLATFORM_POSIX_KEYBOARD_X11_DISPLAY_H_
#define PDVKIT_PLATFORM_POSIX_KEYBOARD_X11_DISPLAY_H_

#include <stddef.h>

#include <chrono>

namespace pdvkit {
namespace platform {

constexpr size_t kMaxDisplayName = 255;

// Copies DISPLAY into `name`. False when it is unset, empty or longer than kMaxDisplayName.
bool copy_display_name(char (&name)[kMaxDisplayName + 1]);

// Where a display name says to connect: a local socket path (with its abstract twin) or a host
// and a TCP port.
struct DisplayPlace {
  bool local;
  char path[108];  // local: the socket's file name
  char host[kMaxDisplayName + 1];
  unsigned port;  // TCP: 6000 + the display number
};

// Reads ":0", "unix:0", ":0.1", "host:0", "tcp/host:0", "[::1]:0" and "/path/to/socket[:0]".
// False for anything else (DECnet's "host::0" included), which is then not connected to at all.
bool parse_display_name(const char *name, DisplayPlace *place);

// Whether the display accepts a connection and answers the opening of one before `deadline`:
// any answer counts, a refusal for want of authorization too. Returns that connection, still
// open, for the caller to close once its own connection stands (a server that resets when its
// last client goes then does not reset for this one); -1 when the display did not answer. A host
// name is looked up first, which the deadline does not bound.
int check_display(const char *name, std::chrono::steady_clock::time_point deadline);

}  // namespace platform
}  // namespace pdvkit

#endif  // PDVKIT_PLATFORM_POSIX_KEYBOARD_X11_DISPLAY_H_
