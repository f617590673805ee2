// Exits 0 when the library's environment reader sees PDVKIT_TRACE, 1 when it does not.
#include "platform/trace_file.h"

int main() {
  char value[256];
  return pdvkit::platform::read_environment("PDVKIT_TRACE", value, sizeof value) ? 0 : 1;
}
