// The pad link's view of a port's device: the output queue and the device's departure.
#include "transport/port_device.h"

namespace pdvkit {
namespace transport {
namespace {

// How often the output queue is looked at: well under a character time at the pad's 1200 baud
// (8.33 ms), so that the wait for the answer starts soon after the last byte left.
constexpr uint32_t kDrainPollMs = 2;

}  // namespace

platform::SerialDevice *PortAccess::device(const SerialPort &port) {
  return static_cast<platform::SerialDevice *>(port.hPort);
}

bool PortAccess::is_open(const SerialPort &port) {
  return port.hThread != nullptr;
}

bool wait_until_sent(const SerialPort &port, uint64_t limit_us, uint64_t *drained_us) {
  platform::SerialDevice *device = PortAccess::device(port);
  if (device == nullptr) return false;
  for (;;) {
    uint32_t queued = 0;
    const bool known = device->output_queued(&queued);
    const uint64_t now = platform::monotonic_us();
    if (!known || queued == 0) {
      *drained_us = now;
      return true;
    }
    if (now >= limit_us) return false;
    const uint64_t left_ms = (limit_us - now + 999) / 1000;
    platform::system_sleep_ms(left_ms < kDrainPollMs ? static_cast<uint32_t>(left_ms)
                                                     : kDrainPollMs);
  }
}

void wake_caller(const SerialPort &port) {
  platform::SerialDevice *device = PortAccess::device(port);
  if (device != nullptr) device->wake_caller();
}

bool device_gone(const SerialPort &port) {
  platform::SerialDevice *device = PortAccess::device(port);
  return device != nullptr && device->has_vanished();
}

}  // namespace transport
}  // namespace pdvkit
