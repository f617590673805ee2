// What each backend gives the rotating append of trace_file.cc, beside what trace_file.h declares.
#ifndef PDVKIT_PLATFORM_TRACE_FILE_BACKEND_H_
#define PDVKIT_PLATFORM_TRACE_FILE_BACKEND_H_

#include "platform/trace_file.h"

namespace pdvkit {
namespace platform {

// Takes (waiting for it) or lets go of the exclusive advisory lock of the open file behind `file`:
// one holder at a time among all handles on that file, in this process or any other.
bool lock_trace_file(TraceFileHandle file);
void unlock_trace_file(TraceFileHandle file);
// True while `file` is the file at `path` itself: not when a link at `path` leads to it.
bool trace_file_is_itself_at(TraceFileHandle file, const char *path);
// Moves the file at `path` to `rotated`, replacing the file there (not a folder). False when it
// cannot be moved.
bool move_to_rotated(const char *path, const char *rotated);
// Creates `path` as a new file, as open_trace_file_checked would make it; when something is there
// already (another process opened the path first), opens and checks that as it does.
TraceFileOpen create_trace_file(const char *path);
// Exchanges the open files behind two handles.
void swap_trace_files(TraceFileHandle a, TraceFileHandle b);

// What the rotating append looks at first under the lock, in one look where the system allows.
struct TraceFileState {
  // The file is still the one at `path` itself (trace_file_is_itself_at): not rotated away by
  // another handle, removed, or replaced by anything else.
  bool current;
  int64_t size;  // while current; -1 when it cannot be read
};
TraceFileState trace_file_state(TraceFileHandle file, const char *path);
// Reads up to `room` bytes of the file's end into `out` (the file being `size` bytes long);
// how many it read, 0 when it cannot.
size_t read_trace_file_end(TraceFileHandle file, int64_t size, char *out, size_t room);
// One piece of a text that goes to the file in one write.
struct TracePiece {
  const char *bytes;
  size_t length;
};
// Appends the pieces, in order, as append_trace_text appends one text.
TraceWrite append_trace_pieces(TraceFileHandle file, const TracePiece *pieces, size_t count);

}  // namespace platform
}  // namespace pdvkit

#endif  // PDVKIT_PLATFORM_TRACE_FILE_BACKEND_H_
