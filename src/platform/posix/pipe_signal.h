// SIGPIPE held off the calling thread while code the library does not own (Xlib) writes to a
// socket whose peer may have gone. Such a write raises SIGPIPE, whose default action ends the
// process: a host must not die because the X server did. The host's signal handling is not
// touched: the signal is blocked on this thread only, and one that arose meanwhile is taken back
// before the thread's mask is restored.
#ifndef PDVKIT_PLATFORM_POSIX_PIPE_SIGNAL_H_
#define PDVKIT_PLATFORM_POSIX_PIPE_SIGNAL_H_

#include <signal.h>

namespace pdvkit {
namespace platform {

// What hold_pipe_signal found, for release_pipe_signal; plain data, so that it can live in a
// thread_local run record.
struct PipeSignalHold {
  sigset_t previous_mask;
  bool pending_before;  // a SIGPIPE already waited on the thread: it stays the host's
  bool held;
};

// Blocks SIGPIPE on the calling thread. A hold already held is left as it is.
void hold_pipe_signal(PipeSignalHold *hold);

// Takes back a SIGPIPE that arose since the hold (unless one was pending before it) and restores
// the thread's mask. A hold not held is left as it is.
void release_pipe_signal(PipeSignalHold *hold);

// The scoped form, for a call that holds the signal from start to end.
class ScopedPipeSignalHold {
 public:
  ScopedPipeSignalHold() { hold_pipe_signal(&hold_); }
  ~ScopedPipeSignalHold() { release_pipe_signal(&hold_); }
  ScopedPipeSignalHold(const ScopedPipeSignalHold &) = delete;
  ScopedPipeSignalHold &operator=(const ScopedPipeSignalHold &) = delete;

 private:
  PipeSignalHold hold_{};
};

}  // namespace platform
}  // namespace pdvkit

#endif  // PDVKIT_PLATFORM_POSIX_PIPE_SIGNAL_H_
