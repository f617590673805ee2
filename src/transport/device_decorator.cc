// The decorator of the devices that ports open.
#include "transport/device_decorator.h"

#include <atomic>

namespace pdvkit {
namespace transport {
namespace {

// Constant-initialised, so that an installer that runs while the library loads finds it ready.
std::atomic<DeviceDecorator> g_decorator{nullptr};

// The longest device name handed to the decorator, its NUL included; a longer one counts as
// none.
constexpr size_t kMaxDeviceName = 256;

}  // namespace

void install_device_decorator(DeviceDecorator decorator) {
  g_decorator.store(decorator, std::memory_order_release);
}

platform::SerialDevice *decorate_device(platform::SerialDevice *device, uint8_t port) {
  const DeviceDecorator decorator = g_decorator.load(std::memory_order_acquire);
  if (decorator == nullptr || device == nullptr) return device;
  char name[kMaxDeviceName];
  const bool named = platform::port_device_name(port, name, sizeof name);
  platform::SerialDevice *decorated = decorator(device, port, named ? name : nullptr);
  return decorated != nullptr ? decorated : device;
}

}  // namespace transport
}  // namespace pdvkit
