// The port's time-outs as the devices without a system time-out of their own (a tty, a network
// line) keep them: reads always return at once with what is queued, and a write gives up after a
// limit that grows with its length.
#ifndef PDVKIT_PLATFORM_WRITE_LIMIT_H_
#define PDVKIT_PLATFORM_WRITE_LIMIT_H_

#include <stdint.h>

#include <atomic>

#include "platform/platform.h"

namespace pdvkit {
namespace platform {

class WriteLimit {
 public:
  // Keeps the write time-outs of `timeouts`; false, keeping nothing, when its read time-outs ask
  // for anything but a read that returns at once (the only read offered).
  bool take(const CommTimeouts &timeouts) {
    if (timeouts.read_interval != kInfinite || timeouts.read_total_multiplier != 0 ||
        timeouts.read_total_constant != 0) {
      return false;
    }
    multiplier_.store(timeouts.write_total_multiplier);
    constant_.store(timeouts.write_total_constant);
    return true;
  }

  // How long a write of `length` bytes may take, in milliseconds; 0 for no limit.
  uint64_t limit_ms(uint32_t length) const {
    return static_cast<uint64_t>(multiplier_.load()) * length + constant_.load();
  }

 private:
  std::atomic<uint32_t> multiplier_{0};
  std::atomic<uint32_t> constant_{0};
};

}  // namespace platform
}  // namespace pdvkit

#endif  // PDVKIT_PLATFORM_WRITE_LIMIT_H_
