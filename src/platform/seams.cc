// The test seams of the platform layer: who opens serial devices and who reports the version.
#include <atomic>

#include "platform/platform.h"

namespace pdvkit {
namespace platform {
namespace {

std::atomic<DeviceOpener> g_device_opener{nullptr};
std::atomic<VersionSource> g_version_source{nullptr};

}  // namespace

SerialDevice *open_serial_device(uint8_t port) {
  DeviceOpener opener = g_device_opener.load();
  return opener != nullptr ? opener(port) : open_system_serial_device(port);
}

void close_serial_device(SerialDevice *device) {
  delete device;
}

uint32_t version_word() {
  VersionSource source = g_version_source.load();
  return source != nullptr ? source() : system_version_word();
}

void set_device_opener_for_testing(DeviceOpener opener) {
  g_device_opener.store(opener);
}
void set_version_source_for_testing(VersionSource source) {
  g_version_source.store(source);
}

}  // namespace platform
}  // namespace pdvkit
