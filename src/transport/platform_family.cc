// The platform-family test, by which the serial port's reader thread chooses its loop.
#include "pdvkit/host.h"
#include "platform/platform.h"

extern "C" PDVKIT_API int PDVKIT_CALL IsNT(void) {
  return (pdvkit::platform::version_word() & 0x80000000u) == 0 ? 1 : 0;
}
