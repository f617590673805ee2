// The system's name of a COM port, for opening it and for the trace, and the network name that
// PDVKIT_COM<n> may give it.
#include <stdio.h>

#include "platform/network_name.h"
#include "platform/platform.h"
#include "platform/trace_file.h"
#include "platform/win32/win32.h"

namespace pdvkit {
namespace platform {

bool com_device_name(uint8_t port, char *out, size_t size) {
  const int n = snprintf(out, size, "\\\\.\\COM%u", static_cast<unsigned>(port));
  return n > 0 && static_cast<size_t>(n) < size;
}

bool network_port_name(uint8_t port, char *out, size_t size) {
  char variable[32];
  snprintf(variable, sizeof variable, "PDVKIT_COM%u", static_cast<unsigned>(port));
  return read_environment(variable, out, size) && is_network_name(out);
}

bool port_device_name(uint8_t port, char *out, size_t size) {
  if (network_port_name(port, out, size)) return true;
  return port != 0 && com_device_name(port, out, size);
}

}  // namespace platform
}  // namespace pdvkit
