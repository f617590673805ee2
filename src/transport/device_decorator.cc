// The decorator of the devices that ports open.
#include "transport/device_decorator.h"

#include <atomic>

#include "platform/device_open.h"

namespace pdvkit {
namespace transport {
namespace {

// Constant-initialised, so that an installer that runs while the library loads finds it ready.
std::atomic<DeviceDecorator> g_decorator{nullptr};

// The longest label handed to the decorator, its NUL included; a longer one is cut.
constexpr size_t kMaxLabel = 256;

}  // namespace

void install_device_decorator(DeviceDecorator decorator) {
  g_decorator.store(decorator, std::memory_order_release);
}

platform::SerialDevice *decorate_device(platform::SerialDevice *device, uint8_t port) {
  const DeviceDecorator decorator = g_decorator.load(std::memory_order_acquire);
  if (decorator == nullptr || device == nullptr) return device;
  // The open names the device on this thread; a device opened some other way is named by port.
  platform::set_opening_port(port);
  char label[kMaxLabel];
  platform::opening_label(label, sizeof label);
  platform::SerialDevice *decorated = decorator(device, label);
  return decorated != nullptr ? decorated : device;
}

}  // namespace transport
}  // namespace pdvkit
