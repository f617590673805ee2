// Why a tty did not open on Linux: errno to the open's reason, with what would help.
#ifndef PDVKIT_PLATFORM_POSIX_OPEN_ERRORS_H_
#define PDVKIT_PLATFORM_POSIX_OPEN_ERRORS_H_

namespace pdvkit {
namespace platform {

// Where the open of a tty failed.
enum class TtyOpenStep {
  kOpen,      // open(2) itself
  kLock,      // the exclusive lock that keeps a second open of the device out (flock)
  kTerminal,  // the device is not a terminal (isatty)
  kOther,     // the rest of the set-up (TIOCEXCL, the wake-up pipe, memory)
};

// Records the failure of the open of `path` at `step` with `error` (errno), with the reason its
// errno maps to and a detail worked out from the node: its group and the user's, what it is when
// it is not a terminal, where a dangling link leads.
void record_tty_open_failure(const char *path, TtyOpenStep step, int error);

}  // namespace platform
}  // namespace pdvkit

#endif  // PDVKIT_PLATFORM_POSIX_OPEN_ERRORS_H_
