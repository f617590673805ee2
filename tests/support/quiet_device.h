// A serial device on which every operation succeeds and nothing happens: reads find nothing,
// writes take everything. Tests and benchmarks derive from it to script the little they need.
// Header-only and standard library only, so that it builds for every platform.
#ifndef PDVKIT_TESTS_SUPPORT_QUIET_DEVICE_H_
#define PDVKIT_TESTS_SUPPORT_QUIET_DEVICE_H_

#include <stdint.h>

#include "platform/platform.h"

namespace pdvkit_test {

class QuietDevice : public pdvkit::platform::SerialDevice {
 public:
  bool get_state(pdvkit::LineSettings &) override { return true; }
  bool set_state(const pdvkit::LineSettings &) override { return true; }
  bool set_event_mask(uint32_t) override { return true; }
  bool set_timeouts(const pdvkit::platform::CommTimeouts &) override { return true; }
  bool set_queue_sizes(uint32_t, uint32_t) override { return true; }
  bool read(uint8_t *, uint32_t, uint32_t *count) override {
    *count = 0;
    return true;
  }
  bool write(const uint8_t *, uint32_t length, uint32_t *written) override {
    *written = length;
    return true;
  }
  bool wait_comm_event(uint32_t *events) override {
    *events = 0;
    return false;
  }
  bool purge(uint32_t) override { return true; }
  bool escape(uint32_t) override { return true; }
  bool get_modem_status(uint32_t *status) override {
    *status = 0;
    return true;
  }
  bool output_queued(uint32_t *count) override {
    *count = 0;
    return true;
  }
  bool has_vanished() override { return false; }
  bool confirm_present() override { return true; }
  void wait_before_read() override {}
  void wake_reader() override {}
  void wake_caller() override {}
  bool take_caller_wake() override { return false; }
};

}  // namespace pdvkit_test

#endif  // PDVKIT_TESTS_SUPPORT_QUIET_DEVICE_H_
