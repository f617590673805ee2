// The lines of a trace file. Each line is whole in itself:
// clang-format off
//   2025-01-31 14:05:09.123  pid 4242  COM1 = /dev/ttyUSB0  host > pad  02 41 31 03 73  STX 'A1' ETX LRC=73
//   2025-01-31 14:05:09.160  pid 4242  COM1 = /dev/ttyUSB0  pad > host  06  ACK
//   2025-01-31 14:05:10.204  pid 4242  COM1 = /dev/ttyUSB0  end  ppOk  1081 ms
//   2025-01-31 14:05:11.310  pid 4242  COM1 = /dev/ttyUSB0  gone
// clang-format on
// The hex column holds every byte of the unit, two lower-case digits a byte, so that a trace can
// be played back; the names are those of the link's text. Stateless, into the caller's buffer,
// like the link's text.
#ifndef PDVKIT_TRACE_FILE_LINE_H_
#define PDVKIT_TRACE_FILE_LINE_H_

#include <stddef.h>
#include <stdint.h>

#include "platform/trace_file.h"
#include "trace/link_text.h"

namespace pdvkit {
namespace trace {

// The longest unit one traffic line holds; a longer write is traced in pieces of this size.
constexpr size_t kMaxUnit = 1024;
// The longest port label ("COM1 = /dev/ttyUSB0") a line holds; a longer one is cut.
constexpr size_t kMaxPortLabel = 256;
// Room for any line below, its newline and NUL included.
constexpr size_t kMaxLine = 64 + kMaxPortLabel + 3 * kMaxUnit + link_text::kMaxEventText;

// Room for a line's time, "2025-01-31 14:05:09.123", with its NUL.
constexpr size_t kTimeText = 24;
// Lays out `time` and `millisecond` (0 to 999) as "YYYY-MM-DD hh:mm:ss.mmm" into `out`, each
// field with leading zeros and cut to its width (the year to its last four digits).
void format_time(const platform::LocalTime &time, unsigned millisecond, char out[kTimeText]);

// The minutes by which the local time `local` of the wall-clock second `wall_seconds` is ahead
// of UTC (-180 in Brasilia).
int64_t utc_offset_minutes(const platform::LocalTime &local, uint64_t wall_seconds);

// Each writes one line with its newline into `out` (`size` bytes; at most size - 1 characters
// and a NUL) and returns the length of the whole line, as snprintf does. `time` is the local
// time text of the line; `label` is cut after kMaxPortLabel - 1 characters. A unit longer than
// kMaxUnit is cut there. The rest of a frame that an earlier line began (`part`), with the start
// character `frame_start`, is named as link_text::name_frame_rest names it.
size_t format_traffic_line(const char *time, uint32_t pid, const char *label,
                           link_text::Direction direction, const uint8_t *bytes, size_t length,
                           char *out, size_t size, link_text::Part part = link_text::Part::kUnit,
                           uint8_t frame_start = 0);
// As format_traffic_line, for a unit that one side sent, masked under the library's rule unless
// `clear` (lab mode): the masking works on a copy in `scratch` (kMaxUnit bytes), never on `bytes`.
size_t format_unit_line(const char *time, uint32_t pid, const char *label,
                        link_text::Direction direction, const uint8_t *bytes, size_t length,
                        link_text::Part part, uint8_t frame_start, bool clear, uint8_t *scratch,
                        char *out, size_t size);
// The end of an exchange: its status by name and how long it took.
size_t format_end_line(const char *time, uint32_t pid, const char *label, uint16_t status,
                       uint64_t duration_us, char *out, size_t size);
// A note in the file, after the word "note".
size_t format_note_line(const char *time, uint32_t pid, const char *label, const char *note,
                        char *out, size_t size);
// A pad that opened: "open  ok  pdvkit 0.1.0  program pdv.exe  utc -0300", the library's
// version, the program's file name (blanks and control characters as '_') and the local time's
// offset from UTC in minutes as +hhmm or -hhmm.
size_t format_open_line(const char *time, uint32_t pid, const char *label, const char *version,
                        const char *program, int64_t utc_offset, char *out, size_t size);
// A pad that did not open: "open  BUSY  cannot open ...", the reason's name and the message
// (control characters as '?').
size_t format_open_failed_line(const char *time, uint32_t pid, const char *label,
                               const char *reason, const char *message, char *out, size_t size);
// A pad that closes: "close".
size_t format_close_line(const char *time, uint32_t pid, const char *label, char *out, size_t size);

// The device reported that it has gone (a hang-up, an I/O error, a removal error).
size_t format_gone_line(const char *time, uint32_t pid, const char *label, char *out, size_t size);

}  // namespace trace
}  // namespace pdvkit

#endif  // PDVKIT_TRACE_FILE_LINE_H_
