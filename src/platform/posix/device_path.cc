// COM port numbers to tty device paths, from the environment or the legacy serial ports.
#include "platform/posix/device_path.h"

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace pdvkit {
namespace platform {

bool device_path(uint8_t port, char *path, size_t capacity) {
  char variable[32];
  std::snprintf(variable, sizeof variable, "PDVKIT_COM%u", static_cast<unsigned>(port));
  const char *configured = std::getenv(variable);
  if (configured != nullptr && configured[0] != '\0') {
    const int n = std::snprintf(path, capacity, "%s", configured);
    return n > 0 && static_cast<size_t>(n) < capacity;
  }
  if (port == 0) return false;
  const int n = std::snprintf(path, capacity, "/dev/ttyS%u", static_cast<unsigned>(port) - 1);
  return n > 0 && static_cast<size_t>(n) < capacity;
}

bool port_device_name(uint8_t port, char *out, size_t size) {
  return device_path(port, out, size);
}

}  // namespace platform
}  // namespace pdvkit
