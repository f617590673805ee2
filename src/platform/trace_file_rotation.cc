// The rotating append of the trace file, the same on every system over the backend's lock and
// files.
#include "platform/trace_file.h"

#include "platform/trace_file_backend.h"

namespace pdvkit {
namespace platform {
namespace {

// A text fits when the file is empty (a text longer than the limit then stands alone) or when
// the file stays within the limit with it.
bool has_room(int64_t size, uint64_t max_bytes, size_t length) {
  return size == 0 || (length <= max_bytes && static_cast<uint64_t>(size) <= max_bytes - length);
}

}  // namespace

TraceAppend append_to_trace_file_rotating(TraceFileHandle file, const TraceFileLimit &limit,
                                          const char *text, size_t length) {
  TraceAppend result{TraceWrite::kFailed, TraceRotation::kNone, TraceFileRefusal::kNone};
  if (file == nullptr) return result;
  // Each pass either writes or moves the handle on to a newer file, one that another writer has
  // rotated to. A lock need not be fair (Wine's is not: a writer can wait while others fill and
  // rotate file after file), so the bound is far above what a waiting writer meets, and is there
  // only so that a file system that never confirms the file at the path cannot hold the host.
  for (int pass = 0; pass < 256; ++pass) {
    if (!lock_trace_file(file)) return result;
    if (!trace_file_is_itself_at(file, limit.path)) {
      // Rotated by another handle (or removed): take the file now at the path, as a new open would.
      unlock_trace_file(file);
      const TraceFileOpen next = open_trace_file_checked(limit.path);
      if (next.file == nullptr) {
        result.rotation = TraceRotation::kCannotFollow;
        result.refusal = next.refusal;
        return result;
      }
      swap_trace_files(file, next.file);
      close_trace_file(next.file);
      if (result.rotation == TraceRotation::kNone) result.rotation = TraceRotation::kFollowed;
      continue;
    }
    const int64_t size = trace_file_size(file);
    if (size < 0 || has_room(size, limit.max_bytes, length)) {
      if (size >= 0) result.write = append_trace_text(file, text, length);
      unlock_trace_file(file);
      return result;
    }
    // Full, and this handle holds the lock of the file at the path: no other can rotate it or
    // write to it now. The new file is made before the lock is let go, so that a writer that
    // waited for it finds the new one in place, and made exclusively, so that nothing put at the
    // path in between is taken for it.
    if (!move_to_rotated(limit.path, limit.rotated)) {
      unlock_trace_file(file);
      result.rotation = TraceRotation::kCannotRotate;
      return result;
    }
    const TraceFileOpen next = create_trace_file(limit.path);
    unlock_trace_file(file);
    if (next.file == nullptr) {
      result.rotation = TraceRotation::kCannotRotate;
      result.refusal = next.refusal;
      return result;
    }
    swap_trace_files(file, next.file);
    close_trace_file(next.file);
    result.rotation = TraceRotation::kRotated;
  }
  return result;
}

}  // namespace platform
}  // namespace pdvkit
