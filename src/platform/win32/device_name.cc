// The system's name of a COM port, for opening it and for the trace.
#include <stdio.h>

#include "platform/platform.h"
#include "platform/win32/win32.h"

namespace pdvkit {
namespace platform {

bool com_device_name(uint8_t port, char *out, size_t size) {
  const int n = snprintf(out, size, "\\\\.\\COM%u", static_cast<unsigned>(port));
  return n > 0 && static_cast<size_t>(n) < size;
}

bool port_device_name(uint8_t port, char *out, size_t size) {
  return port != 0 && com_device_name(port, out, size);
}

}  // namespace platform
}  // namespace pdvkit
