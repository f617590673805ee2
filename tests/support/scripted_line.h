// A pad's line for the pad link's exchange (pinpad::PadLine), scripted, on a clock of its own
// that moves only when the link waits or pauses: no thread and no real time. Input reaches a ring
// buffer of the pad's size when the clock reaches it (a chunk that does not fit is refused whole,
// as the port's reader's would be). Each packet the link writes is held by the device as long as
// the script says (its output queue counts it until then), then it has left; the pad has it
// then, and not before the packet's line time after its write, and what the pad sends back is
// scripted from then on. A wait that nothing ends moves the clock to its end.
#ifndef PDVKIT_TESTS_SUPPORT_SCRIPTED_LINE_H_
#define PDVKIT_TESTS_SUPPORT_SCRIPTED_LINE_H_

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <vector>

#include "pdvkit/transport.hpp"
#include "pinpad/pad_line.h"

namespace pdvkit_test {

class ScriptedLine final : public pdvkit::pinpad::PadLine {
 public:
  static constexpr uint64_t kNever = UINT64_MAX;

  // Bytes from the pad that reach the host's device at `at_us`.
  struct Chunk {
    uint64_t at_us;
    std::vector<uint8_t> bytes;
  };
  // What the device and the pad do with one packet the link writes.
  struct Reply {
    bool write_fails = false;   // the device refuses the write
    uint64_t hold_us = 0;       // the device holds the packet this long (kNever: CTS held low)
    std::vector<Chunk> chunks;  // what the pad sends, `at_us` counted from when it has the packet
  };
  // One thing the link wrote: a packet, or a control character (which goes out at once).
  struct Write {
    uint64_t at_us;
    std::vector<uint8_t> bytes;
    bool failed = false;  // the device refused it
    uint64_t sent_us =
        kNever;  // when it left the device; kNever: a purge dropped it, or it is held
    uint64_t last_read_us = 0;     // when the link last took a byte before it
    uint64_t last_arrival_us = 0;  // when input last reached the ring buffer before it
  };

  // `input` reaches the device at its times, as well as the replies; the pad goes away at
  // `departure_us`.
  explicit ScriptedLine(std::vector<Chunk> input = {}, uint64_t departure_us = kNever);

  // The device and the pad do `replies[n]` with the n-th packet written (0 based); once the list
  // is used up its last entry is repeated, and an empty list is a silent pad.
  void reply_to_packets(std::vector<Reply> replies) { replies_ = std::move(replies); }
  // The command is cancelled at `at_us` (kNever: never): a wait that reaches it ends there, as a
  // cancel's wake-up ends it on a port; from then on cancelled() is true.
  void cancel_at(uint64_t at_us) { cancel_us_ = at_us; }
  // A new command begins: the cancel is forgotten.
  void new_command() { cancel_us_ = kNever; }

  bool read_byte(uint8_t *byte, uint32_t timeout_ms) override;
  bool wait_for_input(uint32_t ms) override;
  uint32_t held() override { return ring_.GetUsed(); }
  void discard_input() override { ring_.Purge(); }
  bool gone() override { return departed_; }
  uint64_t now_us() override { return now_us_; }
  void write_byte(uint8_t byte) override;
  void pause_ms(uint32_t ms) override { advance_to(until_cancel(now_us_ + uint64_t{ms} * 1000u)); }
  bool cancelled() override { return now_us_ >= cancel_us_; }
  bool write_packet(const uint8_t *bytes, uint32_t length) override;
  void purge() override;
  bool wait_sent(uint64_t limit_us, uint64_t *drained_us) override;

  // ---- Record ----
  const std::vector<Write> &writes() const { return writes_; }
  // The bytes the link wrote, in order, whether or not they left the device.
  std::vector<uint8_t> written() const;
  // Every byte the ring buffer took, in order.
  std::vector<uint8_t> taken() const;
  // True once the link waited without limit for what never comes: a hang on a real line. The
  // wait returned at once.
  bool hung() const { return hung_; }

 private:
  struct Arrival {
    Chunk chunk;
    bool taken;  // the ring buffer took it
  };
  struct Outgoing {
    size_t write;        // index in writes_
    size_t reply;        // index in replies_; SIZE_MAX: none
    uint64_t leaves_us;  // when it leaves the device
  };

  // `deadline_us`, or the cancel when it comes first.
  uint64_t until_cancel(uint64_t deadline_us) const {
    return cancel_us_ > now_us_ && cancel_us_ < deadline_us ? cancel_us_ : deadline_us;
  }
  // Moves the clock to `to_us`, letting what it reaches happen in order.
  void advance_to(uint64_t to_us);
  // When the next chunk comes, a packet leaves or the pad goes.
  uint64_t next_event_us() const;
  void schedule(Chunk chunk);

  RingBuffer ring_;
  std::vector<Chunk> pending_;  // input still to come, in order of time
  size_t next_ = 0;             // the first of pending_ still to come
  std::vector<Arrival> arrived_;
  std::deque<Outgoing> outgoing_;  // packets the device holds, oldest first
  std::vector<Reply> replies_;
  size_t packets_ = 0;  // write_packet calls so far
  uint64_t departure_us_;
  uint64_t cancel_us_ = kNever;
  bool departed_ = false;
  bool hung_ = false;
  uint64_t now_us_ = 0;
  uint64_t last_read_us_ = 0;
  uint64_t last_arrival_us_ = 0;
  std::vector<Write> writes_;
};

}  // namespace pdvkit_test

#endif  // PDVKIT_TESTS_SUPPORT_SCRIPTED_LINE_H_
