// pdvkit pinpad: signals that cancel the command and end the run in order.
#include "pinpad_signals.h"

#include <signal.h>

namespace pdvkit_cli {
namespace {

// Lock-free atomics, which a signal handler may use.
std::atomic<int> received{0};
std::atomic<pdvkit_pad *> signal_pad{nullptr};
std::atomic<int> handlers_cancelling{0};

// The library's cancel is an atomic store and a write to the pad's wake pipe: a handler may call
// it.
void cancel_by_signal(int signal_number) {
  int none = 0;
  received.compare_exchange_strong(none, signal_number);  // the first signal is the one kept
  ++handlers_cancelling;
  pdvkit_pad *const pad = signal_pad.load();
  if (pad != nullptr) pdvkit_pad_cancel(pad);
  --handlers_cancelling;
}

}  // namespace

void cancel_on_signals() {
  on_cancelling_signal(cancel_by_signal);
}

int signal_received() {
  return received.load();
}

void set_signal_pad(pdvkit_pad *pad) {
  signal_pad = pad;
  // A handler that loaded the pad before it was taken away may be cancelling it still (on
  // Windows the console's handler runs on a thread of its own): the close waits for it.
  while (pad == nullptr && handlers_cancelling.load() != 0) sleep_ms(1);
}

SignalCanceller::SignalCanceller(pdvkit_pad *pad) : pad_(pad) {
  thread_ = start_thread(
      [](void *self) {
        SignalCanceller *canceller = static_cast<SignalCanceller *>(self);
        while (canceller->running_.load()) {
          if (signal_received() != 0) pdvkit_pad_cancel(canceller->pad_);
          sleep_ms(kRepeatMs);
        }
      },
      this);
}

SignalCanceller::~SignalCanceller() {
  running_ = false;
  if (thread_ != nullptr) join_thread(thread_);
}

}  // namespace pdvkit_cli
