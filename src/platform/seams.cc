// The test seams of the platform layer: who opens serial devices (a host's named device first),
// who reports the version and who sleeps.
#include <atomic>

#include "platform/device_open.h"
#include "platform/platform.h"

namespace pdvkit {
namespace platform {
namespace {

std::atomic<DeviceOpener> g_device_opener{nullptr};
std::atomic<VersionSource> g_version_source{nullptr};
std::atomic<Sleeper> g_sleeper{nullptr};

}  // namespace

SerialDevice *open_serial_device(uint8_t port) {
  // A host's named device takes the place of the port's, once.
  const char *named = take_named_device();
  set_opening_port(port);
  record_open_success();  // what this open finds replaces what an earlier one left
  DeviceOpener opener = g_device_opener.load();
  SerialDevice *device = opener != nullptr  ? opener(port)
                         : named != nullptr ? open_device_by_name(named)
                                            : open_system_serial_device(port);
  // An opener that did not say why (a test's) still leaves a failure.
  if (device == nullptr && last_open_outcome().reason == OpenReason::kOk) {
    record_open_failure(OpenReason::kOther, 0, nullptr);
  }
  return device;
}

void close_serial_device(SerialDevice *device) {
  delete device;
}

uint32_t version_word() {
  VersionSource source = g_version_source.load();
  return source != nullptr ? source() : system_version_word();
}

void sleep_ms(uint32_t milliseconds) {
  Sleeper sleeper = g_sleeper.load();
  if (sleeper != nullptr) {
    sleeper(milliseconds);
  } else {
    system_sleep_ms(milliseconds);
  }
}

void set_device_opener_for_testing(DeviceOpener opener) {
  g_device_opener.store(opener);
}
void set_version_source_for_testing(VersionSource source) {
  g_version_source.store(source);
}
void set_sleeper_for_testing(Sleeper sleeper) {
  g_sleeper.store(sleeper);
}

}  // namespace platform
}  // namespace pdvkit
