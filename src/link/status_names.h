// The names of the pad's status values, as hosts read them in the interface. Header-only, so that
// the library's trace and the tools, which cannot reach the library's hidden code, share it.
#ifndef PDVKIT_LINK_STATUS_NAMES_H_
#define PDVKIT_LINK_STATUS_NAMES_H_

#include <stdint.h>

#include "pdvkit/pad_status.h"

namespace pdvkit {

// "ppOk", "ppCancelled", "ppWriteFailed", "ppNoAnswer" or "ppNakReceived"; "unknown" for any other
// value.
inline const char *status_name(uint16_t status) {
  switch (status) {
    case PDVKIT_PP_OK:
      return "ppOk";
    case PDVKIT_PP_CANCELLED:
      return "ppCancelled";
    case PDVKIT_PP_WRITE_FAILED:
      return "ppWriteFailed";
    case PDVKIT_PP_NO_ANSWER:
      return "ppNoAnswer";
    case PDVKIT_PP_NAK_RECEIVED:
      return "ppNakReceived";
    default:
      return "unknown";
  }
}

}  // namespace pdvkit

#endif  // PDVKIT_LINK_STATUS_NAMES_H_
