// Where the line trace of the ports opened from now on goes: the file PDVKIT_TRACE names, until
// the host names one of its own or turns the trace off from inside the program.
#ifndef PDVKIT_TRACE_TRACE_TARGET_H_
#define PDVKIT_TRACE_TRACE_TARGET_H_

#include <stddef.h>
#include <stdint.h>

namespace pdvkit {
namespace trace {

// The longest trace path, its NUL included.
constexpr size_t kMaxTracePath = 1024;

// Makes `path` the trace file of the ports opened after the call, in place of PDVKIT_TRACE; null
// turns the trace off for them, whatever the environment says. The file is opened (created when
// missing) and checked at the call, as a file from the environment is when a port opens, and a
// relative path is taken against the current folder now. Returns 0, or the system's error code
// when the file is refused or its path too long; the setting is then left as it was. Ports open
// already keep their trace. Safe from any thread, while ports open on others.
uint32_t set_trace_target(const char *path);

// The trace file for a port opening now into `out` (`size` bytes): false when there is none.
bool trace_target(char *out, size_t size);

}  // namespace trace
}  // namespace pdvkit

#endif  // PDVKIT_TRACE_TRACE_TARGET_H_
