#include "platform/posix/pipe_signal.h"

#include <errno.h>
#include <pthread.h>
#include <time.h>

#include "platform/posix/retry.h"

namespace pdvkit {
namespace platform {

namespace {

sigset_t pipe_only() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  return set;
}

bool pipe_pending() {
  sigset_t pending;
  sigemptyset(&pending);
  return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

}  // namespace

void hold_pipe_signal(PipeSignalHold *hold) {
  if (hold->held) return;
  const sigset_t set = pipe_only();
  if (pthread_sigmask(SIG_BLOCK, &set, &hold->previous_mask) != 0) return;
  // Read after blocking: a SIGPIPE that comes between the two belongs to the call.
  hold->pending_before = pipe_pending();
  hold->held = true;
}

void release_pipe_signal(PipeSignalHold *hold) {
  if (!hold->held) return;
  hold->held = false;
  if (!hold->pending_before && pipe_pending()) {
    // A write on this thread raised it; blocked signals of one kind queue as one, so one wait
    // takes it. The zero timeout keeps this from ever waiting for a signal sent to the process
    // and taken by another thread meanwhile.
    const sigset_t set = pipe_only();
    const timespec zero{0, 0};
    retry_on_eintr([&] { return sigtimedwait(&set, nullptr, &zero); });
  }
  pthread_sigmask(SIG_SETMASK, &hold->previous_mask, nullptr);
}

}  // namespace platform
}  // namespace pdvkit
