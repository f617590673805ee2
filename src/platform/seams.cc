// The test seams of the platform layer: who opens serial devices and who reports the version.
#include <atomic>

#include "platform/platform.h"

namespace pdvkit {
namespace platform {
namespace {

std::atomic<DeviceOpener> g_device_opener{nullptr};
std::atomic<VersionSource> g_version_source{nullptr};

}  // namespace

SerialDevice *OpenSerialDevice(uint8_t port) {
  DeviceOpener opener = g_device_opener.load();
  return opener != nullptr ? opener(port) : OpenSystemSerialDevice(port);
}

void CloseSerialDevice(SerialDevice *device) {
  delete device;
}

uint32_t GetVersionWord() {
  VersionSource source = g_version_source.load();
  return source != nullptr ? source() : SystemVersionWord();
}

void SetDeviceOpenerForTesting(DeviceOpener opener) {
  g_device_opener.store(opener);
}
void SetVersionSourceForTesting(VersionSource source) {
  g_version_source.store(source);
}

}  // namespace platform
}  // namespace pdvkit
