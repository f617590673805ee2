// Which tty device a COM port number names on Linux.
#ifndef PDVKIT_PLATFORM_POSIX_DEVICE_PATH_H_
#define PDVKIT_PLATFORM_POSIX_DEVICE_PATH_H_

#include <stddef.h>
#include <stdint.h>

namespace pdvkit {
namespace platform {

// Writes the device path of COM port `port` into `path` (`capacity` bytes, NUL included): the
// value of the environment variable PDVKIT_COM<port> when it is set and not empty, else
// /dev/ttyS<port-1>. False when there is none (port 0 without the variable) or the configured
// path does not fit; `path` then holds nothing to use.
bool device_path(uint8_t port, char *path, size_t capacity);

}  // namespace platform
}  // namespace pdvkit

#endif  // PDVKIT_PLATFORM_POSIX_DEVICE_PATH_H_
