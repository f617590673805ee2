// The rotating append of the trace file, the same on every system over the backend's lock and
// files.
#include "platform/trace_file.h"

#include <string.h>

#include "platform/trace_file_backend.h"

namespace pdvkit {
namespace platform {
namespace {

// A text fits when the file is empty (a text longer than the limit then stands alone) or when
// the file stays within the limit with it.
bool has_room(int64_t size, uint64_t max_bytes, size_t length) {
  return size == 0 || (length <= max_bytes && static_cast<uint64_t>(size) <= max_bytes - length);
}

// Whether the file of `size` bytes ends inside a line.
bool ends_inside_line(TraceFileHandle file, int64_t size) {
  char last = '\n';
  return size > 0 && read_trace_file_end(file, size, &last, 1) == 1 && last != '\n';
}

// Moves the handle on to the file now at the path, as a new open would take it. False (with the
// reason in `result`) when that file is refused or cannot be opened.
bool follow(TraceFileHandle file, const char *path, TraceAppend *result) {
  const TraceFileOpen next = open_trace_file_checked(path);
  if (next.file == nullptr) {
    result->rotation = TraceRotation::kCannotFollow;
    result->refusal = next.refusal;
    return false;
  }
  swap_trace_files(file, next.file);
  close_trace_file(next.file);
  if (result->rotation == TraceRotation::kNone) result->rotation = TraceRotation::kFollowed;
  return true;
}

}  // namespace

TraceAppend append_to_trace_file_rotating(TraceFileHandle file, const TraceFileLimit &limit,
                                          const char *text, size_t length) {
  TraceText plain;
  plain.text = text;
  plain.length = length;
  return append_to_trace_file_rotating(file, limit, plain);
}

TraceAppend append_to_trace_file_rotating(TraceFileHandle file, const TraceFileLimit &limit,
                                          const TraceText &text) {
  TraceAppend result{TraceWrite::kFailed, TraceRotation::kNone, TraceFileRefusal::kNone};
  if (file == nullptr) return result;
  TraceLineStart start = text.start;
  // Each pass either writes or moves the handle on to a newer file: one that another writer has
  // rotated to, or the one this pass rotated to. A lock need not be fair (Wine's is not: a writer
  // can wait while others fill and rotate file after file), so the bound is far above what a
  // waiting writer meets, and is there only so that a file system that never confirms the file
  // at the path cannot hold the host.
  for (int pass = 0; pass < 256; ++pass) {
    if (!lock_trace_file(file)) return result;
    const TraceFileState state = trace_file_state(file, limit.path);
    if (!state.current) {
      // Rotated by another handle, removed or replaced: take the file now at the path, as a new
      // open would.
      unlock_trace_file(file);
      if (!follow(file, limit.path, &result)) return result;
      start = TraceLineStart::kUnknown;  // another writer's file: its end is unknown
      continue;
    }
    if (state.size < 0) {
      unlock_trace_file(file);
      return result;
    }
    // The text begins the file this append rotated to: the head goes first, and no newline.
    const bool begins_file = result.rotation == TraceRotation::kRotated && state.size == 0;
    const bool newline =
        !begins_file && (start == TraceLineStart::kAfterCut ||
                         (start == TraceLineStart::kUnknown && ends_inside_line(file, state.size)));
    const size_t head = begins_file ? text.head_length : 0;
    const size_t length = (newline ? 1 : 0) + head + text.length;
    if (has_room(state.size, limit.max_bytes, length)) {
      const TracePiece pieces[] = {
          {"\n", newline ? 1u : 0u}, {text.head, head}, {text.text, text.length}};
      result.write = append_trace_pieces(file, pieces, 3);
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
    start = TraceLineStart::kAfterLine;
  }
  return result;
}

TraceWrite append_trace_text_once(TraceFileHandle file, const char *text, size_t length,
                                  const char *ending, size_t ending_length) {
  if (file == nullptr) return TraceWrite::kFailed;
  if (!lock_trace_file(file)) return append_trace_text(file, text, length);
  const int64_t size = trace_file_size(file);
  char end[512];
  bool there = false;
  if (size >= 0 && ending_length <= sizeof end && static_cast<uint64_t>(size) >= ending_length) {
    there = read_trace_file_end(file, size, end, ending_length) == ending_length &&
            memcmp(end, ending, ending_length) == 0;
  }
  const TraceWrite write = there ? TraceWrite::kWritten : append_trace_text(file, text, length);
  unlock_trace_file(file);
  return write;
}

}  // namespace platform
}  // namespace pdvkit
