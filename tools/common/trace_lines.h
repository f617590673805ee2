// The lines of a line trace read back: the library's PDVKIT_TRACE files and pinpad-sim's trace
// share one format, and both tools read it through this one reader.
// clang-format off
//   2025-01-31 14:05:09.120  pid 4242  COM1 = /dev/ttyUSB0  open  ok  pdvkit 0.1.0  program pos  utc -0300
//   2025-01-31 14:05:09.123  pid 4242  COM1 = /dev/ttyUSB0  host > pad  02 41 31 03 73  STX 'A1' ETX LRC=73
//   2025-01-31 14:05:10.204  pid 4242  COM1 = /dev/ttyUSB0  end  ppOk  1081 ms
//   2025-01-31 14:05:11.000  pid 4242  COM1 = /dev/ttyUSB0  gone
// clang-format on
#ifndef PDVKIT_TOOLS_COMMON_TRACE_LINES_H_
#define PDVKIT_TOOLS_COMMON_TRACE_LINES_H_

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

namespace pdvkit_tools {

enum class TraceKind {
  kTraffic,     // host > pad or pad > host, with the unit's bytes
  kEnd,         // the end of an exchange, with its status and duration
  kNote,        // a note of the session
  kOpen,        // the port opened
  kOpenFailed,  // the port did not open, with the reason
  kClose,       // the port closed
  kGone,        // the device reported that it has gone
};

// One line's fields. `Text` is std::string in a TraceLine, which keeps its own copy, and
// std::string_view in a TraceLineView, whose text fields point into the line it was read from and
// last only as long as that text does.
template <typename Text>
struct BasicTraceLine {
  TraceKind kind = TraceKind::kNote;
  Text time;             // "YYYY-MM-DD hh:mm:ss.mmm", local time, as written
  int64_t local_ms = 0;  // that time in milliseconds since 1970-01-01 00:00 of its own clock
  uint32_t pid = 0;
  Text port;  // "COM1 = /dev/ttyUSB0"
  // kTraffic
  bool from_host = false;
  std::vector<uint8_t> bytes;
  Text names;  // the column after the hex
  // kEnd
  Text status;  // "ppOk", one of the library's status names
  uint16_t status_value = 0;
  int64_t ms = 0;
  // kNote: its text; kOpenFailed: the reason ("BUSY"), and the message in `text`
  Text text;
  Text reason;
  // kOpen: "pdvkit X.Y.Z", the program's name, the UTC offset in minutes when the line gives it
  Text version;
  Text program;
  bool has_utc_offset = false;
  int utc_offset_min = 0;
};
using TraceLine = BasicTraceLine<std::string>;
using TraceLineView = BasicTraceLine<std::string_view>;

// Reads one line (without its newline). False when it is not a line of a trace: a time, a pid, a
// port and one of the kinds above, each as written, the hex column of a traffic line whole.
// `out` keeps the room of its bytes from one line to the next: a reader of many lines reuses one.
bool parse_trace_line(std::string_view line, TraceLineView *out);
// The same, with the text fields copied out of `line`.
bool parse_trace_line(const std::string &line, TraceLine *out);

// "YYYY-MM-DD hh:mm:ss.mmm" at the start of `text` as milliseconds since 1970-01-01 on the same
// clock; false when `text` does not begin so or a field is out of range.
bool parse_trace_time(std::string_view text, int64_t *ms);

// The value of a status the library names ("ppNoAnswer": 0x3009); false for any other text.
bool status_value(std::string_view name, uint16_t *value);

// The masking rule that a note line names ("card data masked under rule 3"), or 0.
unsigned masking_rule_of(const TraceLine &line);

}  // namespace pdvkit_tools

#endif  // PDVKIT_TOOLS_COMMON_TRACE_LINES_H_
