// pdvkit pinpad: what SIGINT, SIGTERM and SIGHUP (on Windows Ctrl-C, Ctrl-Break and the console's
// close) do to a run: they cancel the command that runs, and the run ends in order, the result
// printed, the pad closed, the temporary trace removed, before it ends as the signal would.
#ifndef PDVKIT_TOOLS_PDVKIT_PINPAD_SIGNALS_H_
#define PDVKIT_TOOLS_PDVKIT_PINPAD_SIGNALS_H_

#include <atomic>

#include "pdvkit/pad_handle.h"
#include "platform.h"

namespace pdvkit_cli {

// From now on the three signals are kept and cancel the pad's command, in place of ending the
// run. Called on the main thread, after anything that sets the signals' handlers of its own.
void cancel_on_signals();

// The signal that came, or 0 while none did.
int signal_received();

// The pad that a signal cancels from its handler: set once it is open; null before its close,
// which then waits for a handler that is cancelling it.
void set_signal_pad(pdvkit_pad *pad);

// Cancels `pad`'s command once a signal has come, while the command runs: the handler's cancel is
// repeated every 10 ms from a thread of its own, since a cancel that comes before the library
// has begun the command is not kept. Stops when destroyed, after the command returned.
class SignalCanceller {
 public:
  explicit SignalCanceller(pdvkit_pad *pad);
  ~SignalCanceller();
  SignalCanceller(const SignalCanceller &) = delete;
  SignalCanceller &operator=(const SignalCanceller &) = delete;

 private:
  static constexpr unsigned long kRepeatMs = 10;
  pdvkit_pad *const pad_;
  std::atomic<bool> running_{true};
  ThreadHandle thread_ = nullptr;
};

}  // namespace pdvkit_cli

#endif  // PDVKIT_TOOLS_PDVKIT_PINPAD_SIGNALS_H_
