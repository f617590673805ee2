// The pad link's whole exchange on its line: sending a command's packet until the pad ACKs it
// (five attempts), collecting the pad's answer frame (ACK or NAK, five attempts), and waiting
// until the rest of a bad frame has passed. They run on what the link needs of its line
// (PadLine): the protocol gives them its serial port and ring buffer; a test can give them a line
// of its own, with a clock of its own, and run them without a thread and without spending real
// time.
#ifndef PDVKIT_PINPAD_PAD_LINE_H_
#define PDVKIT_PINPAD_PAD_LINE_H_

#include <stddef.h>
#include <stdint.h>

namespace pdvkit {
namespace pinpad {

// The pad's line: 1200 baud, 7 data bits, even parity, one stop bit, 512-byte device queues.
constexpr uint32_t kPadBaud = 1200;
constexpr uint8_t kPadDataBits = 7;
constexpr uint8_t kPadEvenParity = 2;
constexpr uint8_t kPadOneStopBit = 0;
constexpr uint32_t kPadQueueSize = 512;

// Each side makes five attempts.
constexpr int kAttempts = 5;
// How long the pad has to acknowledge a packet once it has left the line.
constexpr uint32_t kAckWaitMs = 1000;
// The pause after the ACK of a good answer.
constexpr uint32_t kPauseAfterAckMs = 500;
// An answer frame keeps at most 255 bytes after its start character, the end character included,
// so that its length fits the 8-bit count and the caller's 255-byte buffer holds it with a NUL.
constexpr size_t kMaxAnswer = 254;

// How long `characters` take on the pad's line, in microseconds.
uint64_t pad_line_time_us(uint32_t characters);

// What the link needs of its line. Input arrives into a buffer of the line's (the ring buffer
// between the port's reader and the link); the times are those of the line's own clock.
class PadLine {
 public:
  virtual ~PadLine() = default;
  // Waits up to `timeout_ms` (0xFFFFFFFF: no limit) for input to be held, but not at all once the
  // device has gone or the command was cancelled, then takes one byte; false when none is held,
  // and always once the command was cancelled.
  virtual bool read_byte(uint8_t *byte, uint32_t timeout_ms) = 0;
  // Waits up to `ms` for input to come; true when it did (or the device was seen to go, or the
  // command was cancelled).
  virtual bool wait_for_input(uint32_t ms) = 0;
  // How many bytes are held.
  virtual uint32_t held() = 0;
  // Drops what is held.
  virtual void discard_input() = 0;
  // True once the device has gone away: nothing more will come.
  virtual bool gone() = 0;
  // Microseconds on the line's clock, which only goes forward.
  virtual uint64_t now_us() = 0;
  // Writes one byte to the pad; whether it went is not examined.
  virtual void write_byte(uint8_t byte) = 0;
  // Hands `length` bytes to the device for output; false when the device refused them.
  virtual bool write_packet(const uint8_t *bytes, uint32_t length) = 0;
  // Drops what the device holds both ways (input its reader has not taken, output it has not
  // sent) and what is held.
  virtual void purge() = 0;
  // Waits until the device holds nothing more for output, but not past `limit_us`. True with
  // `*drained_us` set to when its output queue was found empty; false when bytes were still
  // queued at `limit_us`.
  virtual bool wait_sent(uint64_t limit_us, uint64_t *drained_us) = 0;
  // Lets `ms` pass, or less once the command was cancelled.
  virtual void pause_ms(uint32_t ms) = 0;
  // True once the command in progress was asked to stop (pdvkit_pad_cancel).
  virtual bool cancelled() = 0;
};

// After a failed attempt the rest of a bad frame, or more stray bytes, may still be arriving at
// line speed, one byte every 8.33 ms; each of them would end one more attempt. So before the NAK
// or the next copy of the packet the line must have been quiet for a window, and what came
// meanwhile is discarded. A line that never goes quiet is given up on after the longest frame's
// line time (2.14 s). A cancel ends the wait.
void wait_for_quiet(PadLine &line);

// Drops what is held (what is left of the answer, or of a bad frame), then writes `byte`.
void send_control(PadLine &line, uint8_t byte);

// Sends `packet` (a framed command of `length` bytes) as VERProtPinPad::Send documents it: up to
// five attempts, each dropping what the device and the ring buffer hold, writing the packet,
// waiting for it to leave the line within the write's limit and then up to 1000 ms for one byte;
// an attempt after one that a byte from the pad ended first waits for a quiet line, and so does
// the first when `pad_may_be_sending` (the last command was cancelled). Returns ppOk on an ACK,
// else the last attempt's status: ppNakReceived, ppNoAnswer or ppWriteFailed.
//
// A cancel lands at the next of these points: before a packet is written, once a packet written
// has left the line (its bytes are never dropped, so the pad never gets half a frame), in the wait
// for the acknowledgement and in the wait for a quiet line. It returns ppCancelled, with no byte
// written after it.
uint16_t send_packet(PadLine &line, const uint8_t *packet, uint32_t length,
                     bool pad_may_be_sending = false);

// Collects the pad's answer in the framing of STX/ETX (`stx` true) or SI/SO, as
// VERProtPinPad::Receive documents it: up to five attempts, each waiting up to `timeout_ms` for
// the first byte and 500 ms for each further one; a good frame is ACKed, followed by the pause,
// and copied with a NUL into `answer` (255 bytes), its length into `answer_length`; a bad one is
// NAKed once the line is quiet. Returns ppOk or ppNoAnswer; on failure `answer` and
// `answer_length` are left alone. `answer` must not be null.
//
// A cancel in the wait for the first byte, inside the frame, or before a NAK or the ACK is written
// returns ppCancelled, with no ACK or NAK written after it. Once the ACK is written the answer is
// the result: a cancel then only cuts the pause short.
uint16_t receive_answer(PadLine &line, bool stx, uint8_t &answer_length, char *answer,
                        uint32_t timeout_ms);

}  // namespace pinpad
}  // namespace pdvkit

#endif  // PDVKIT_PINPAD_PAD_LINE_H_
