// What the line trace needs from the operating system: the environment, an append-only file,
// the clocks and the process id. One backend per platform implements it, as for platform.h.
#ifndef PDVKIT_PLATFORM_TRACE_FILE_H_
#define PDVKIT_PLATFORM_TRACE_FILE_H_

#include <stddef.h>
#include <stdint.h>

namespace pdvkit {
namespace platform {

// Copies the value of environment variable `name` into `out` (`size` bytes, NUL included). False
// when it is unset, empty or does not fit. Windows reads the process environment itself, so a
// value the host set with SetEnvironmentVariable counts.
bool read_environment(const char *name, char *out, size_t size);

// An open trace file; null when it could not be opened.
using TraceFileHandle = void *;
// Opens `path` for appending, creating it readable and writable by its owner only (0600 on
// Linux). Null on failure.
TraceFileHandle open_trace_file(const char *path);
void close_trace_file(TraceFileHandle file);
// Appends `length` bytes as one write, so that lines from processes sharing the file never
// interleave. False when not all of it was written.
bool append_to_trace_file(TraceFileHandle file, const char *text, size_t length);
// The size of the open file, or -1 when it cannot be read.
int64_t trace_file_size(TraceFileHandle file);
// True while the open file is still the one named `path` (another process may have rotated it).
bool trace_file_is_at(TraceFileHandle file, const char *path);
// Renames `from` to `to`, replacing `to`.
bool replace_file(const char *from, const char *to);

// Microseconds since the epoch (wall clock).
uint64_t wall_clock_us();

// A moment of the local calendar, to the second.
struct LocalTime {
  unsigned year;
  unsigned month;  // 1 to 12
  unsigned day;    // 1 to 31
  unsigned hour;
  unsigned minute;
  unsigned second;
};
// The local time of a wall-clock value (wall_clock_us). When the system cannot convert it, the
// fields are those of the system's own zero record.
LocalTime local_time(uint64_t wall_us);

uint32_t process_id();

}  // namespace platform
}  // namespace pdvkit

#endif  // PDVKIT_PLATFORM_TRACE_FILE_H_
