// The one way in which something outside the transport may observe a port's line: a decorator
// that the port hands each device it opens, and that may wrap it. Nothing is installed unless an
// upper layer installs it; installing starts nothing.
#ifndef PDVKIT_TRANSPORT_DEVICE_DECORATOR_H_
#define PDVKIT_TRANSPORT_DEVICE_DECORATOR_H_

#include <stdint.h>

#include "platform/platform.h"

namespace pdvkit {
namespace transport {

// Takes the device that a port has just opened, with its label ("COM1 = /dev/ttyUSB0", or the
// name a host gave, as platform::opening_label gives it), and returns the device the port is to
// use from then on: `device` itself, or a device that wraps it, forwards every operation to it
// and owns it (closing the wrapper closes `device`). Called on the thread that opens the port,
// before the line is set up; never returns null.
using DeviceDecorator = platform::SerialDevice *(*)(platform::SerialDevice *device,
                                                    const char *label);

// Installs `decorator` for every port opened from then on (null: none). Safe from any thread.
void install_device_decorator(DeviceDecorator decorator);

// What SerialPort::Open does with the device it opened for COM port `port` (or for the device a
// host named in its place): hands it to the installed decorator, if any, and returns the device
// to use.
platform::SerialDevice *decorate_device(platform::SerialDevice *device, uint8_t port);

}  // namespace transport
}  // namespace pdvkit

#endif  // PDVKIT_TRANSPORT_DEVICE_DECORATOR_H_
