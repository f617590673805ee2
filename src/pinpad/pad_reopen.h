// How a pad finds its device again when it went away (an adapter unplugged and plugged in again)
// or never opened: once, at the start of its next command, by the name it was opened with.
// PDVKIT_REOPEN=0, read when the pad opens, turns it off.
#ifndef PDVKIT_PINPAD_PAD_REOPEN_H_
#define PDVKIT_PINPAD_PAD_REOPEN_H_

#include <stdint.h>
#include <string.h>

#include "platform/device_open.h"
#include "platform/trace_file.h"

namespace pdvkit {
namespace pinpad {

class PadReopen {
 public:
  // The pad was opened on COM port `port` (a PDVKIT_COM<n> mapping is looked up again at each
  // reopen), or on the device `name` when it is not null (used as given; shorter than
  // platform::kDeviceNameSize, as the open checked). `reason` is how that open went.
  void set(uint8_t port, const char *name, platform::OpenReason reason) {
    port_ = port;
    named_ = name != nullptr;
    if (named_) {
      const size_t length = strnlen(name, sizeof name_ - 1);
      memcpy(name_, name, length);
      name_[length] = '\0';
    }
    traced_reason_ = reason;
    char value[8];
    enabled_ = !(platform::read_environment("PDVKIT_REOPEN", value, sizeof value) &&
                 strcmp(value, "0") == 0);
  }

  bool enabled() const { return enabled_; }
  uint8_t port() const { return port_; }
  const char *name() const { return named_ ? name_ : nullptr; }

  // A failed reopen writes its line to the trace only when its reason differs from the last one
  // traced, so that a till polling a missing pad does not fill the file. True when it is to be
  // written; `reason` is remembered either way.
  bool trace_failure(platform::OpenReason reason) {
    const bool changed = reason != traced_reason_;
    traced_reason_ = reason;
    return changed;
  }
  void opened() { traced_reason_ = platform::OpenReason::kOk; }

 private:
  bool enabled_ = false;
  uint8_t port_ = 0;
  bool named_ = false;
  char name_[platform::kDeviceNameSize] = {};
  platform::OpenReason traced_reason_ = platform::OpenReason::kOk;
};

}  // namespace pinpad
}  // namespace pdvkit

#endif  // PDVKIT_PINPAD_PAD_REOPEN_H_
