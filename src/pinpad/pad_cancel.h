// A pad's cancel: which of its commands runs, and which one a cancel was asked for. Asking is an
// atomic load and store, so that a host may ask from any thread or from a signal handler.
#ifndef PDVKIT_PINPAD_PAD_CANCEL_H_
#define PDVKIT_PINPAD_PAD_CANCEL_H_

#include <stdint.h>

#include <atomic>

#include "platform/platform.h"

namespace pdvkit {
namespace pinpad {

class PadCancel {
 public:
  // The command thread's: a command begins or ends. Each command has a number of its own, so
  // that a cancel meant for one that has ended cannot reach the next.
  void begin() {
    ++number_;
    if (number_ == 0) ++number_;  // 0 stands for no command
    running_.store(number_);
  }
  void end() { running_.store(0); }

  // True while the command in progress has been asked to stop. The command thread's.
  bool requested() const { return number_ != 0 && cancelled_.load() == number_; }

  // Asks the command in progress to stop; true when one was running. A cancel when none runs is
  // not kept. Any thread; async-signal-safe.
  bool request() {
    const uint32_t running = running_.load();
    if (running == 0) return false;
    cancelled_.store(running);
    return true;
  }

  // A cancel's use of the pad's device (its wake-up) is bracketed by these, so that the command
  // thread can change the device between two commands (a reopen): wait_for_wakers returns once no
  // cancel uses it, and a cancel that comes later finds no command running and leaves the device
  // alone. Any thread; async-signal-safe.
  void enter_waker() { wakers_.fetch_add(1); }
  void leave_waker() { wakers_.fetch_sub(1); }
  // The command thread's, between commands. A cancel takes a few microseconds.
  void wait_for_wakers() const {
    while (wakers_.load() != 0) platform::system_sleep_ms(0);
  }

  // The command thread's: the device is being changed (a reopen at the start of a command), from
  // before wait_for_wakers to after the new device is in place. A cancel meanwhile is kept for
  // the command, ends the open's waits for the network, and leaves the device alone.
  void set_device_changing(bool changing) { device_changing_.store(changing); }
  // Any thread; async-signal-safe.
  bool device_changing() const { return device_changing_.load(); }

  // The command thread's: the last command was cancelled, and the pad may still be sending.
  bool pad_may_be_sending = false;

 private:
  static_assert(std::atomic<uint32_t>::is_always_lock_free, "a signal handler may ask");
  uint32_t number_ = 0;  // the command thread's
  std::atomic<uint32_t> running_{0};
  std::atomic<uint32_t> cancelled_{0};
  std::atomic<int> wakers_{0};
  std::atomic<bool> device_changing_{false};
};

}  // namespace pinpad
}  // namespace pdvkit

#endif  // PDVKIT_PINPAD_PAD_CANCEL_H_
