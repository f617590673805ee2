// Sending a command's packet, collecting the pad's answer frame, and waiting for a quiet line.
#include "pinpad/pad_line.h"

#include <string.h>

#include "link/frame.h"
#include "pdvkit/pinpad.h"
#include "pinpad/line_timing.h"

namespace pdvkit {
namespace pinpad {
namespace {

constexpr uint32_t kInterByteWaitMs = link::kFrameBytePauseMs;
constexpr size_t kMaxKept = kMaxAnswer + 1;
// The longest frame the pad sends: its start character, the bytes kept and the check character.
constexpr uint32_t kLongestAnswerFrame = static_cast<uint32_t>(kMaxKept) + 2;

}  // namespace

uint64_t pad_line_time_us(uint32_t characters) {
  return line_time_us(characters, kPadBaud, kPadDataBits, kPadEvenParity, kPadOneStopBit);
}

void wait_for_quiet(PadLine &line) {
  const uint32_t window_ms = ms_until(quiet_window_us(pad_line_time_us(1)), 0);
  const uint64_t give_up_us = line.now_us() + pad_line_time_us(kLongestAnswerFrame);
  for (;;) {
    line.discard_input();
    if (line.gone() || line.cancelled()) return;  // nothing more will come, or no one waits
    const uint32_t left_ms = ms_until(give_up_us, line.now_us());
    if (left_ms == 0) return;
    if (!line.wait_for_input(left_ms < window_ms ? left_ms : window_ms) && line.held() == 0) return;
  }
}

void send_control(PadLine &line, uint8_t byte) {
  line.discard_input();
  line.write_byte(byte);
}

uint16_t send_packet(PadLine &line, const uint8_t *packet, uint32_t length,
                     bool pad_may_be_sending) {
  uint16_t status = PDVKIT_PP_WRITE_FAILED;
  // The last attempt (or the last command, cancelled) ended on a byte from the pad, which may go
  // on.
  bool pad_spoke = pad_may_be_sending;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (pad_spoke) wait_for_quiet(line);
    pad_spoke = false;
    // A cancel lands here when it came before the packet went out, while it was leaving the line
    // (bytes given to the device are never dropped), or in the wait for a byte or a quiet line.
    if (line.cancelled()) return PDVKIT_PP_CANCELLED;
    // A late answer to an earlier command must not be taken for this one's acknowledgement.
    line.purge();
    const uint64_t write_start = line.now_us();
    if (!line.write_packet(packet, length)) {
      status = PDVKIT_PP_WRITE_FAILED;
      continue;
    }
    // The wait for the acknowledgement starts when the packet has left the line: a write
    // returns once the system has queued the bytes, and 509 characters take 4.3 s at 1200 baud.
    // Bytes that do not leave within the write's own time-out (CTS held low) fail the write.
    uint64_t drained = 0;
    if (!line.wait_sent(write_start + write_limit_us(length), &drained)) {
      status = PDVKIT_PP_WRITE_FAILED;
      continue;
    }
    // A deadline, not a pause: an acknowledgement that is already held is taken at once.
    const uint64_t deadline =
        ack_deadline_us(write_start, drained, pad_line_time_us(length), kAckWaitMs);
    uint8_t reply = 0;
    if (!line.read_byte(&reply, ms_until(deadline, line.now_us()))) {
      status = PDVKIT_PP_NO_ANSWER;  // or the cancel, which the next attempt returns
      continue;
    }
    if (reply == link::kACK) return PDVKIT_PP_OK;
    status = reply == link::kNAK ? PDVKIT_PP_NAK_RECEIVED : PDVKIT_PP_NO_ANSWER;
    pad_spoke = true;
  }
  return status;
}

uint16_t receive_answer(PadLine &line, bool stx, uint8_t &answer_length, char *answer,
                        uint32_t timeout_ms) {
  const uint8_t start = stx ? link::kSTX : link::kSI;
  const uint8_t end = link::end_for(start);
  uint8_t kept[kMaxKept];  // the bytes after the start character, end character included

  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    uint8_t byte = 0;
    // Only the first byte of each attempt waits for the caller's time-out; silence there means
    // the pad has nothing to say, so there is nothing to NAK.
    if (!line.read_byte(&byte, timeout_ms)) {
      return line.cancelled() ? PDVKIT_PP_CANCELLED : PDVKIT_PP_NO_ANSWER;
    }

    size_t count = 0;
    bool ended = false;
    bool stalled = false;  // the line has just been quiet for 500 ms
    if (byte == start) {
      while (count < kMaxKept) {
        if (!line.read_byte(&byte, kInterByteWaitMs)) {
          stalled = true;
          break;
        }
        kept[count++] = byte;
        if (byte == end) {
          ended = true;
          break;
        }
      }
    }
    // The frame ends at its first end character; the byte after it is the check character,
    // whatever its value.
    uint8_t check = 0;
    if (ended && !line.read_byte(&check, kInterByteWaitMs)) stalled = true;
    if (line.cancelled()) return PDVKIT_PP_CANCELLED;  // neither ACK nor NAK
    if (ended && !stalled && link::check_character(kept, count) == check) {
      send_control(line, link::kACK);
      line.pause_ms(kPauseAfterAckMs);
      const size_t data_length = count - 1;
      memcpy(answer, kept, data_length);
      answer[data_length] = '\0';
      answer_length = static_cast<uint8_t>(data_length);
      return PDVKIT_PP_OK;
    }
    // Wrong start character, a stall inside the frame, a frame longer than any answer, a missing
    // or wrong check character. The NAK waits for the rest of the frame to end.
    if (!stalled) wait_for_quiet(line);
    if (line.cancelled()) return PDVKIT_PP_CANCELLED;
    send_control(line, link::kNAK);
  }
  return PDVKIT_PP_NO_ANSWER;
}

}  // namespace pinpad
}  // namespace pdvkit
