// Feeds arbitrary bytes, in arbitrary chunks, to the pad link's collection of an answer, through
// the fake serial line and the port's reader thread, as a pad on a real line would deliver them.
// Slower than answer_frame_fuzz, which runs the same collection on a scripted line with a clock
// of its own: each input starts and joins a reader thread. What it adds is the whole way from a
// device read to the answer: the command's Send and its ACK, the reader moving chunks into the
// ring buffer while the link reads it, the port's reads and writes, and a pad that goes away.
// The first byte chooses the command's framing and the time-out; then each chunk is a length
// byte (1 to 32 bytes follow). The pad ACKs the command, sends the chunks and then goes away, so
// that no wait outlasts the input; the pause after a good answer is skipped.
//
// Checked: the status is ppOk or ppNoAnswer; a good answer has at most 254 bytes, a NUL after
// them and nothing written beyond, and came as one whole frame of the input (start character,
// the text, end character, check character); a failed one leaves the buffer and length alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pdvkit/pinpad_protocol.hpp"
#include "platform/platform.h"
#include "support/fake_serial_device.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void no_sleep(uint32_t /*milliseconds*/) {}

// The ring buffer holds 512 bytes; input that stays below it is never dropped by the reader, so
// that every frame the link takes is a stretch of the input.
constexpr size_t kMostBytes = 480;
constexpr char kFill = 'U';

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool quiet = [] {
    pdvkit::platform::set_sleeper_for_testing(no_sleep);
    return true;
  }();
  (void)quiet;
  if (size < 1) return 0;
  const bool stx = (data[0] & 0x01) != 0;
  static const uint32_t kTimeouts[] = {0, 50, 1000, 0xFFFFFFFFu};
  const uint32_t timeout = kTimeouts[(data[0] >> 1) & 0x03];

  std::vector<std::vector<uint8_t>> chunks = {{0x06}};  // the pad's ACK of the command
  std::vector<uint8_t> stream;
  size_t i = 1;
  while (i < size && stream.size() < kMostBytes) {
    size_t length = (data[i++] & 0x1F) + 1u;
    if (length > size - i) length = size - i;
    if (length > kMostBytes - stream.size()) length = kMostBytes - stream.size();
    if (length == 0) break;
    chunks.emplace_back(data + i, data + i + length);
    stream.insert(stream.end(), data + i, data + i + length);
    i += length;
  }

  pdvkit_test::FakeLine line;
  line.chunked_reads(true);
  line.vanish_when_read_out(true);
  line.answer_next_write(chunks);
  VERProtPinPad pinpad(1);
  char command[] = "A1";
  char si_command[] = "12";
  check(pinpad.Send(stx ? command : si_command) == ppOk);

  char answer[255 + 16];
  std::memset(answer, kFill, sizeof answer);
  uint8_t length = 200;
  const uint16_t status = pinpad.Receive(length, answer, timeout);
  if (status != ppOk) {
    check(status == ppNoAnswer);
    check(length == 200);
    for (char c : answer) check(c == kFill);
    return 0;
  }
  check(length <= 254);
  check(answer[length] == '\0');
  for (size_t k = length + 1u; k < sizeof answer; ++k) check(answer[k] == kFill);
  std::vector<uint8_t> frame;
  frame.push_back(stx ? 0x02 : 0x0F);
  frame.insert(frame.end(), answer, answer + length);
  frame.push_back(stx ? 0x03 : 0x0E);
  uint8_t lrc = 0;
  for (size_t k = 1; k < frame.size(); ++k) lrc ^= frame[k];
  frame.push_back(lrc);
  for (size_t k = 1; k + 1 < frame.size() - 1; ++k) check(frame[k] != frame[frame.size() - 2]);
  bool found = false;
  for (size_t at = 0; !found && at + frame.size() <= stream.size(); ++at) {
    found = std::memcmp(stream.data() + at, frame.data(), frame.size()) == 0;
  }
  check(found);
  return 0;
}
