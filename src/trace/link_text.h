// The text of the link: what the host and the pad said to each other, byte by byte, named the way
// a person reads the link (STX 'A1' ETX LRC=73, ACK, NAK). Stateless: every function works on the
// bytes it is given and writes only into the caller's buffer or the string it returns, so the
// library and the tools can both compile it in and call it from any thread.
#ifndef PDVKIT_TRACE_LINK_TEXT_H_
#define PDVKIT_TRACE_LINK_TEXT_H_

#include <stddef.h>
#include <stdint.h>

#include <chrono>
#include <string>
#include <vector>

namespace pdvkit {
namespace link_text {

enum class Direction { kHostToPad, kPadToHost };

// Room for the longest text format_event writes, its terminating NUL included: the names stop
// after 64 bytes and the hex after 16, whatever the length of the run.
constexpr size_t kMaxEventText = 512;

// "host > pad" or "pad > host".
const char *direction_label(Direction direction);

// Names a run of bytes: printable characters quoted together ('A1'), control characters by name,
// other bytes as 0xHH, one blank between; after 64 bytes, " ... (N bytes)" and no more.
// `bytes` may be null when `length` is 0. Writes at most `size` - 1 characters and a NUL into
// `out` (nothing when `size` is 0) and returns the length of the whole text, as snprintf does, so
// a result of `size` or more means the text was cut.
size_t name_bytes(const uint8_t *bytes, size_t length, char *out, size_t size);

// Names a unit as format_event does after its hex column: a packet with its check character
// ("STX 'A1' ETX LRC=73", with the expected one when it is wrong, or a note that it has no end),
// anything else as name_bytes names it. Same bounds and result as name_bytes.
size_t name_unit(const uint8_t *bytes, size_t length, char *out, size_t size);

// What a unit of the trace is: a unit of its own, or the rest of a frame whose start an earlier
// unit showed, from inside its text or from its check character (the end character came before).
enum class Part { kUnit, kRestOfText, kRestFromCheck };

// Names the rest of a frame (`part` kRestOfText or kRestFromCheck): its text and end character as
// name_bytes names them, the byte after the end character (or the first, from the check
// character) as its check character ("'1234' ETX LRC=06"), what follows it as name_bytes does,
// and then "  (the rest of a frame)". Same bounds and result as name_bytes.
size_t name_frame_rest(const uint8_t *bytes, size_t length, Part part, char *out, size_t size);

// One unit of the line's traffic (a packet from its start character, one control character, or
// a run of other bytes) as one trace line without its time and newline:
//     host > pad  02 41 31 03 73        STX 'A1' ETX LRC=73
// The hex column shows the first 16 bytes. A packet that ends with its end and check characters
// is named with its check character, and with the expected one when it is wrong; a packet
// without its end says so. Same bounds and result as name_bytes; kMaxEventText always suffices.
size_t format_event(Direction direction, const uint8_t *bytes, size_t length, char *out,
                    size_t size);

// One byte on the line with the time it was seen.
struct TimedByte {
  std::chrono::steady_clock::time_point when;
  Direction direction;
  uint8_t byte;
};

// How many of the `count` bytes at `bytes` form the unit that begins with bytes[0] (0 when
// `count` is 0). A unit ends with a packet's check character or with a control character, and
// is cut where the direction changes or the line pauses for more than 400 ms.
size_t unit_length(const TimedByte *bytes, size_t count);

// The unit of `length` bytes at `unit` as a whole trace line, with the time of its first byte
// since `origin` and a newline:
//     12.345 ms  host > pad  02 41 31 03 73        STX 'A1' ETX LRC=73
// Same bounds and result as name_bytes; kMaxTraceLine always suffices.
constexpr size_t kMaxTraceLine = kMaxEventText + 32;
size_t format_unit(const TimedByte *unit, size_t length,
                   std::chrono::steady_clock::time_point origin, char *out, size_t size);

// The same as text, for callers that hold strings (the tools, the tests). They are inline so
// that the library, which keeps to caller's buffers, never instantiates them.
inline std::string name_bytes(const uint8_t *bytes, size_t length) {
  char out[kMaxEventText];
  const size_t n = name_bytes(bytes, length, out, sizeof out);
  return std::string(out, n < sizeof out ? n : sizeof out - 1);
}

inline std::string format_event(Direction direction, const uint8_t *bytes, size_t length) {
  char out[kMaxEventText];
  const size_t n = format_event(direction, bytes, length, out, sizeof out);
  return std::string(out, n < sizeof out ? n : sizeof out - 1);
}

// The whole traffic, one line per unit.
inline std::string format_trace(const std::vector<TimedByte> &bytes,
                                std::chrono::steady_clock::time_point origin) {
  std::string trace;
  char line[kMaxTraceLine];
  for (size_t i = 0; i < bytes.size();) {
    const size_t length = unit_length(bytes.data() + i, bytes.size() - i);
    const size_t n = format_unit(bytes.data() + i, length, origin, line, sizeof line);
    trace.append(line, n < sizeof line ? n : sizeof line - 1);
    i += length;
  }
  return trace;
}

}  // namespace link_text
}  // namespace pdvkit

#endif  // PDVKIT_TRACE_LINK_TEXT_H_
