// One exchange with a pad, as the flat functions and the pad handles run it.
#include "pinpad/exchange.h"

#include "platform/platform.h"
#include "trace/pad_events.h"
#include "transport/port_device.h"

uint16_t PdvkitExchange::run(VERProtPinPad &pad, const char *command, char *answer,
                             uint32_t timeout_ms, uint8_t &answer_length,
                             pdvkit::pinpad::PadCancel &cancel, pdvkit::pinpad::PadReopen *reopen) {
  const uint64_t started = pdvkit::platform::monotonic_us();
  // The command runs from before the reopen, so that a cancel ends a reconnection's wait too.
  cancel.begin();
  if (reopen != nullptr) reopen_if_lost(pad, *reopen, cancel);
  uint16_t status =
      cancel.requested() ? static_cast<uint16_t>(ppCancelled) : send(pad, command, &cancel);
  if (status == ppOk && timeout_ms != 0) {
    status = receive(pad, answer_length, answer, timeout_ms, &cancel);
  }
  cancel.end();
  const uint64_t ended = pdvkit::platform::monotonic_us();
  pdvkit::trace::exchange_ended(pdvkit::transport::PortAccess::device(pad.port), status,
                                ended > started ? ended - started : 0);
  return status;
}

void PdvkitExchange::follow_departures(VERProtPinPad &pad,
                                       const pdvkit::pinpad::PadReopen &reopen) {
  pdvkit::platform::SerialDevice *device = pdvkit::transport::PortAccess::device(pad.port);
  if (reopen.enabled() && device != nullptr) device->release_on_departure();
}

void PdvkitExchange::cancel(VERProtPinPad &pad, pdvkit::pinpad::PadCancel &cancel) {
  cancel.enter_waker();
  if (cancel.request() && !cancel.device_changing()) pdvkit::transport::wake_caller(pad.port);
  cancel.leave_waker();
}
