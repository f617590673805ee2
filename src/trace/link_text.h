// The text of the link: what the host and the pad said to each other, byte by byte, named the way
// a person reads the link (STX 'A1' ETX LRC=73, ACK, NAK). Stateless: every function works on the
// bytes it is given and writes only into the caller's buffer or the string it returns, so the
// library and the tools can both compile it in and call it from any thread.
#ifndef PDVKIT_TRACE_LINK_TEXT_H_
#define PDVKIT_TRACE_LINK_TEXT_H_

#include <stddef.h>
#include <stdint.h>

#include <string>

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

// Names the rest of a frame (`part` kRestOfText or kRestFromCheck) that began with `start`: its
// text and end character as name_bytes names them, up to the first end character that goes with
// `start` (the frame's own end, as link::FrameReader reads it), the byte after it (or the first,
// from the check character) as its check character ("'1234' ETX LRC=06"), what follows it as
// name_bytes does, and then "  (the rest of a frame)". Same bounds and result as name_bytes.
size_t name_frame_rest(const uint8_t *bytes, size_t length, Part part, uint8_t start, char *out,
                       size_t size);

// One unit of the line's traffic (a packet from its start character, one control character, or
// a run of other bytes) as one trace line without its time and newline:
//     host > pad  02 41 31 03 73        STX 'A1' ETX LRC=73
// The hex column shows the first 16 bytes. A packet that ends with its end and check characters
// is named with its check character, and with the expected one when it is wrong; a packet
// without its end says so. Same bounds and result as name_bytes; kMaxEventText always suffices.
size_t format_event(Direction direction, const uint8_t *bytes, size_t length, char *out,
                    size_t size);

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

}  // namespace link_text
}  // namespace pdvkit

#endif  // PDVKIT_TRACE_LINK_TEXT_H_
