// A pad object made for a host's open, with nothing thrown across the library boundary.
#ifndef PDVKIT_PINPAD_NEW_PAD_H_
#define PDVKIT_PINPAD_NEW_PAD_H_

#include <stdint.h>

#include <new>

#include "platform/device_open.h"
#include "trace/pad_events.h"

namespace pdvkit {
namespace pinpad {

// A new `Pad` on COM port `port` (0 for a named device), or null when no memory was available:
// the open is then recorded as failed for want of resources, for pdvkit_open_error and the line
// trace, against the device the caller named as being opened (set_opening_port or a
// NamedDeviceScope).
template <typename Pad>
Pad *new_pad(uint8_t port) {
  Pad *pad = nullptr;
  try {
    pad = new (std::nothrow) Pad(port);
  } catch (...) {
    pad = nullptr;  // nothing is thrown to the host
  }
  if (pad == nullptr) {
    platform::record_open_failure(platform::OpenReason::kNoResources, 0, "no memory for the pad");
    trace::pad_open_failed(nullptr);
  }
  return pad;
}

}  // namespace pinpad
}  // namespace pdvkit

#endif  // PDVKIT_PINPAD_NEW_PAD_H_
