// Feeds arbitrary bytes, in arbitrary chunks and at arbitrary times, to the pad link's collection
// of an answer. The line is the tests' scripted one (tests/support/scripted_line.h): a clock of
// its own, which moves only when the link waits or pauses, and a ring buffer of the pad's size
// into which each chunk goes when the clock reaches it (a chunk that does not fit is refused
// whole, as the port's reader's would be). No thread and no real time: a wait that no chunk ends
// moves the clock to its end.
//
// The first byte chooses the framing (bit 0), the time-out (bits 1-2: 0, 50 ms, 1000 ms, no
// limit) and when the pad goes away after its last chunk (bits 3-5). Then each chunk is a header
// byte, its length in the low five bits (1 to 32 bytes follow) and the pause before it in the
// high three (none, none, one character time, 30, 45, 499, 501 or 2500 ms: each side of the quiet
// window and of the longest pause inside a frame).
//
// Checked: no wait without limit for what never comes; the status is ppOk or ppNoAnswer; the link
// writes only NAKs, and after a good answer
// one ACK, five bytes at most, each at its time (an ACK at once; a NAK on a quiet line, or when a
// line that does not go quiet is given up on, on the clock of the script); a good answer has at
// most 254 bytes, a NUL after them and nothing written beyond, and came as one whole frame of what
// the ring buffer took (start character, the text without its end character, end character, check
// character); a failed one leaves the buffer and length alone; with a time-out the whole collection
// ends within the waits the rules allow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "link/frame.h"
#include "pdvkit/pinpad_protocol.hpp"
#include "pinpad/pad_line.h"
#include "support/scripted_line.h"

namespace {

using pdvkit_test::ScriptedLine;

void check(bool ok) {
  if (!ok) std::abort();
}

constexpr uint32_t kNoLimit = 0xFFFFFFFFu;
// The line time of the longest answer frame (257 characters at 1200 baud, 10 bits each), after
// which a line that does not go quiet is given up on, and the quiet window.
constexpr uint64_t kLongestFrameUs = 2141667;
constexpr uint64_t kQuietWindowUs = 40000;

constexpr char kFill = 'U';

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const bool stx = (data[0] & 0x01) != 0;
  static const uint32_t kTimeouts[] = {0, 50, 1000, kNoLimit};
  const uint32_t timeout = kTimeouts[(data[0] >> 1) & 0x03];
  static const uint64_t kDepartures[] = {0,       1000,    40000,    500000,
                                         2000000, 5000000, 60000000, 600000000};
  static const uint64_t kPauses[] = {0, 0, 8334, 30000, 45000, 499000, 501000, 2500000};

  std::vector<ScriptedLine::Chunk> chunks;
  chunks.reserve(size / 2 + 1);
  uint64_t at = 0;
  size_t i = 1;
  while (i < size) {
    const uint8_t header = data[i++];
    size_t length = (header & 0x1F) + 1u;
    if (length > size - i) length = size - i;
    if (length == 0) break;
    at += kPauses[header >> 5];
    chunks.push_back({at, std::vector<uint8_t>(data + i, data + i + length)});
    i += length;
  }
  const uint64_t departure = at + kDepartures[(data[0] >> 3) & 0x07];
  ScriptedLine line(std::move(chunks), departure);

  char answer[255 + 16];
  std::memset(answer, kFill, sizeof answer);
  uint8_t length = 200;
  const uint16_t status = pdvkit::pinpad::receive_answer(line, stx, length, answer, timeout);
  check(!line.hung());
  check(status == ppOk || status == ppNoAnswer);

  // Only NAKs, and one ACK at the end of a success; one NAK for each bad frame, five at most.
  const std::vector<ScriptedLine::Write> &written = line.writes();
  check(written.size() <= 5);
  for (size_t k = 0; k < written.size(); ++k) {
    const ScriptedLine::Write &write = written[k];
    const bool last = k + 1 == written.size();
    check(write.bytes.size() == 1);
    check(write.bytes[0] == (status == ppOk && last ? pdvkit::link::kACK : pdvkit::link::kNAK));
    // An ACK at once after the check character; a NAK on a line that has been quiet for the
    // 40 ms window (or has gone), or once 2.14 s have passed since the last byte read, and never
    // later than that.
    if (write.bytes[0] == pdvkit::link::kACK) {
      check(write.at_us == write.last_read_us);
      continue;
    }
    const uint64_t give_up_us = write.last_read_us + kLongestFrameUs;
    check(write.at_us <= give_up_us + 1000u);  // the last wait ends on a whole millisecond
    check(write.at_us >= departure || write.at_us >= write.last_arrival_us + kQuietWindowUs ||
          write.at_us >= give_up_us);
  }
  check(status != ppOk || !written.empty());

  // Each attempt waits at most the time-out for its first byte, 500 ms for each of at most 256
  // more, and the quiet line's 2.14 s and a 40 ms window; a success pauses 500 ms.
  if (timeout != kNoLimit) {
    const uint64_t attempt_us = uint64_t{timeout} * 1000u + 256u * 500000u + 2142500u + 40000u;
    check(line.now_us() <= 5 * attempt_us + 500000u);
  }

  if (status != ppOk) {
    check(length == 200);
    for (char c : answer) check(c == kFill);
    return 0;
  }
  check(length <= pdvkit::pinpad::kMaxAnswer);
  check(answer[length] == '\0');
  for (size_t k = length + 1u; k < sizeof answer; ++k) check(answer[k] == kFill);
  const uint8_t start = stx ? pdvkit::link::kSTX : pdvkit::link::kSI;
  std::vector<uint8_t> frame;
  frame.push_back(start);
  frame.insert(frame.end(), answer, answer + length);
  frame.push_back(pdvkit::link::end_for(start));
  frame.push_back(pdvkit::link::check_character(frame.data() + 1, frame.size() - 1));
  for (size_t k = 1; k + 2 < frame.size(); ++k) check(frame[k] != pdvkit::link::end_for(start));
  const std::vector<uint8_t> taken = line.taken();
  bool found = false;
  for (size_t from = 0; !found && from + frame.size() <= taken.size(); ++from) {
    found = std::memcmp(taken.data() + from, frame.data(), frame.size()) == 0;
  }
  check(found);
  return 0;
}
