// A system call made again while a signal interrupts it: the one EINTR loop of the POSIX
// backend. Header-only, so that the tools' POSIX files may use it too.
#ifndef PDVKIT_PLATFORM_POSIX_RETRY_H_
#define PDVKIT_PLATFORM_POSIX_RETRY_H_

#include <errno.h>

namespace pdvkit {
namespace platform {

// Calls `call`, a system call wrapped in a lambda, again for as long as it returns -1 with errno
// EINTR (a signal caught on this thread ended it before it did anything); returns the first
// result that is anything else, with errno as that call left it. A result other than -1 is never
// retried, whatever errno holds. The lambda runs afresh each time, so one that works out its
// time-out from a deadline waits no longer than the deadline in all.
template <typename Call>
auto retry_on_eintr(Call call) -> decltype(call()) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

}  // namespace platform
}  // namespace pdvkit

#endif  // PDVKIT_PLATFORM_POSIX_RETRY_H_
