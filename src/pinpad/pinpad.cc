// The pad's plain functions: one current pad for the whole process.
#include "pdvkit/pinpad.h"

#include <atomic>

#include "pdvkit/pinpad_protocol.hpp"
#include "pinpad/exchange.h"
#include "pinpad/new_pad.h"
#include "pinpad/pad_cancel.h"
#include "platform/device_open.h"
#include "platform/platform.h"

namespace {

// Open, Comando and Close run on one thread at a time; pdvkit_cancel_current may run on another,
// or in a signal handler, so the pad is reached atomically and Close waits for the cancels that
// hold it.
std::atomic<VERProtPinPad *> current_pad{nullptr};
std::atomic<int> cancels_running{0};
pdvkit::pinpad::PadCancel current_cancel;
// The current pad's port, opened again when its device went away or never opened. The three
// functions' thread only.
pdvkit::pinpad::PadReopen current_reopen;

static_assert(std::atomic<VERProtPinPad *>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free,
              "a signal handler reaches them");

}  // namespace

VERProtPinPad *PDVKIT_CALL VerifoneOpen(int32_t port_number) {
  // An earlier pad is left as it is (open, holding its port): hosts close it first.
  const uint8_t port = static_cast<uint8_t>(port_number & 0xFF);
  pdvkit::platform::set_opening_port(port);
  VERProtPinPad *pad = pdvkit::pinpad::new_pad<VERProtPinPad>(port);
  current_reopen.set(port, nullptr, pdvkit::platform::last_open_outcome().reason);
  if (pad != nullptr) PdvkitExchange::follow_departures(*pad, current_reopen);
  current_pad.store(pad);
  return pad;
}

uint16_t PDVKIT_CALL VerifoneComando(const char *command, char *answer, uint32_t timeout_ms,
                                     uint8_t *answer_length) {
  if (answer_length == nullptr) return ppWriteFailed;
  *answer_length = 0;
  VERProtPinPad *pad = current_pad.load();
  // With no current pad nothing can be sent.
  if (pad == nullptr) return ppWriteFailed;
  // A null answer is refused by Receive, after the command went out.
  return PdvkitExchange::run(*pad, command, answer, timeout_ms, *answer_length, current_cancel,
                             &current_reopen);
}

void PDVKIT_CALL pdvkit_cancel_current(void) {
  // Counted before the pad is looked at: a Close that took the pad away after this look waits
  // for the count to fall.
  cancels_running.fetch_add(1);
  VERProtPinPad *pad = current_pad.load();
  if (pad != nullptr) PdvkitExchange::cancel(*pad, current_cancel);
  cancels_running.fetch_sub(1);
}

void PDVKIT_CALL VerifoneClose(void) {
  VERProtPinPad *pad = current_pad.exchange(nullptr);
  // A cancel that found the pad takes a few microseconds; one that comes now finds none.
  while (cancels_running.load() != 0) pdvkit::platform::system_sleep_ms(0);
  delete pad;
}
