// What the line trace needs from the operating system: the environment, an append-only file,
// the clocks and the process id. One backend per platform implements it, as for platform.h.
#ifndef PDVKIT_PLATFORM_TRACE_FILE_H_
#define PDVKIT_PLATFORM_TRACE_FILE_H_

#include <stddef.h>
#include <stdint.h>

namespace pdvkit {
namespace platform {

// Copies the value of environment variable `name` into `out` (`size` bytes, NUL included). False
// when it is unset, empty or does not fit. On Linux a program that runs with more privilege than
// its caller (setuid, setgid, file capabilities) reads nothing: its caller chose the environment.
// Windows reads the process environment itself, so a value the host set with
// SetEnvironmentVariable counts.
bool read_environment(const char *name, char *out, size_t size);

// An open trace file; null when it could not be opened. The handle stays the same when the
// rotating append below moves it on to a new file.
using TraceFileHandle = void *;

// Why a trace file was not opened.
enum class TraceFileRefusal {
  kNone,                 // opened
  kCannotOpen,           // the system refused (no such folder, no permission, no memory...)
  kNotRegularFile,       // a FIFO, a device, a socket or a folder is at the path
  kLink,                 // a symbolic link (or reparse point), or a file with a second name
  kOwnedByOther,         // the file belongs to another user (POSIX)
  kWritableByOthers,     // the file's group or other users may write to it (POSIX)
  kNetworkOrDevicePath,  // a share, pipe or device path: two separators first (Windows)
};

// A short English phrase for `refusal` that reads after the path in a one-line message
// ("pad.log: belongs to another user"). Never null; kNone gives "opened".
const char *trace_file_refusal_text(TraceFileRefusal refusal);

struct TraceFileOpen {
  TraceFileHandle file = nullptr;  // null unless `refusal` is kNone
  TraceFileRefusal refusal = TraceFileRefusal::kCannotOpen;
  // The file was accepted but its group or other users may read it (POSIX): the trace goes into it
  // and the session says so in a note.
  bool readable_by_others = false;
  // errno or GetLastError() where the system refused (kCannotOpen), else 0.
  uint32_t system_error = 0;
};

// Opens `path` for appending, creating it readable and writable by its owner only (0600 on POSIX;
// an existing file keeps its mode). Never blocks on what sits at the path, and never follows a link
// at its last component. Refused, with the reason: anything but a regular file with a single name;
// on POSIX a file of another user or one that its group or others may write; on Windows a path
// that begins with two separators ("\\server\share", "\\.\pipe\x", "//server"). The checks are
// made on the open file itself, so a file swapped in between a check and the open is not accepted.
TraceFileOpen open_trace_file_checked(const char *path);
// open_trace_file_checked(path).file.
TraceFileHandle open_trace_file(const char *path);
void close_trace_file(TraceFileHandle file);

// What one append did.
enum class TraceWrite {
  kWritten,  // all of it, in one write
  kShort,    // only a first part (a full disk, a file size limit): the file now ends inside this
             // text, so the next text should begin with a newline
  kFailed,   // none of it
};
// Appends `length` bytes as one write, so that lines from processes sharing the file never
// interleave. Nothing is retried: the rest of a short write would land after other writers' lines.
TraceWrite append_trace_text(TraceFileHandle file, const char *text, size_t length);

// Where a trace file goes and how large it may grow. Every process and session that traces to
// `path` should use the same `rotated` name and limit.
struct TraceFileLimit {
  const char *path;     // the trace file
  const char *rotated;  // where a full file is moved, replacing the one before ("FILE.1")
  uint64_t max_bytes;   // neither file grows past this, unless one text alone is longer
};

// What the rotating append did to the file before writing.
enum class TraceRotation {
  kNone,          // wrote to the file the handle had
  kRotated,       // the file was full: moved to `rotated`; the text began a new file at `path`
  kFollowed,      // another handle had rotated (or replaced) the file: the handle now has the
                  // file at `path`, checked as open_trace_file_checked does
  kCannotRotate,  // the file is full and could not be moved or its successor created (`rotated`
                  // is a folder, the folder is read-only...): nothing written. Stop tracing to it.
  kCannotFollow,  // the file at `path` was replaced by one that is refused or cannot be opened:
                  // nothing written. Stop tracing to it.
};
struct TraceAppend {
  TraceWrite write;
  TraceRotation rotation;
  // With kCannotFollow or kCannotRotate: why the file at `path` was refused, when it was (kNone
  // when the system failed instead).
  TraceFileRefusal refusal;
};
// Appends `text` as append_trace_text does, to the file at `limit.path`, rotating it first when the
// text would take it past `limit.max_bytes` (a file is never rotated while empty). It is safe
// between threads, processes and sessions that each hold their own handle on the same path: under
// an exclusive advisory lock on the open file (flock, LockFileEx) it checks that the file is still
// the one at the path and still has room, and only then writes or rotates. The rotating writer
// creates the new file itself (exclusively, so nothing planted at the path in between is taken)
// before it lets go of the old one, so no writer appends to a file after it has been rotated, and a
// rotated file is replaced only by the next full one. The handle must come from
// open_trace_file(_checked) of `limit.path`, and be used by one thread at a time; after a failure
// it still holds its last file, which the caller should close.
TraceAppend append_to_trace_file_rotating(TraceFileHandle file, const TraceFileLimit &limit,
                                          const char *text, size_t length);

// Where the file may end when a text is appended to it: after a whole line, or inside one.
enum class TraceLineStart {
  kAfterLine,  // after a whole line, as far as this handle knows
  kAfterCut,   // inside a line that this handle's last write cut short
  kUnknown,    // the handle has not written yet: the file may end inside a line that a full disk
               // or a power loss cut, in this process or another
};
// A text for the rotating append, with what goes ahead of it where it lands.
struct TraceText {
  const char *text;
  size_t length;
  // Written ahead of the text when the text begins a new file that this append rotated to (the
  // session's note, so that each file says how it was written); may be null with head_length 0.
  const char *head = nullptr;
  size_t head_length = 0;
  // The text begins with a newline where the file ends inside a line (kAfterCut, or kUnknown and
  // the file's last byte is not a newline), so that it starts on a line of its own.
  TraceLineStart start = TraceLineStart::kAfterLine;
};
// As above, for `text`. What goes to the file goes as one write. While one process alone appends
// to the file, an append that neither rotates nor follows costs four system calls on Linux: the
// lock, one look at the path (which tells both that it is still the open file and that file's
// size), the write and the unlock.
TraceAppend append_to_trace_file_rotating(TraceFileHandle file, const TraceFileLimit &limit,
                                          const TraceText &text);

// Appends `text` under the lock of the rotating append, unless the file already ends with the
// `ending_length` bytes at `ending` (then nothing is written and the result is kWritten): a note
// that stops tracing, written past the limit, goes into a full file once, however many sessions
// find it full.
TraceWrite append_trace_text_once(TraceFileHandle file, const char *text, size_t length,
                                  const char *ending, size_t ending_length);

// The size of the open file, or -1 when it cannot be read.
int64_t trace_file_size(TraceFileHandle file);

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

// `path` as the same file's path from the root: a relative path is taken against the current
// folder (Linux), or as GetFullPathNameA takes it (Windows). False when it does not fit `size`
// or cannot be made.
bool absolute_path(const char *path, char *out, size_t size);

// The system's error code for a trace file that did not open: the one the system gave, else the
// nearest to the refusal (on Linux ELOOP for a link, EINVAL for what is not a plain file, EPERM
// for another user's file or one others may write).
uint32_t trace_file_open_error(const TraceFileOpen &opened);
// The system's code for a path too long to use: ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE.
uint32_t path_too_long_error();

// The file name of the program's executable without its folder ("python3.11", "pdv.exe"), which
// could carry a user's name: "?" when it cannot be read. Cut to `size`.
void program_name(char *out, size_t size);

}  // namespace platform
}  // namespace pdvkit

#endif  // PDVKIT_PLATFORM_TRACE_FILE_H_
