// A scriptable serial line behind the platform layer's device contract, for what a pty cannot
// show: short device writes, modem status bits, escape codes, line-setting changes, and the
// reader's waits (including one that fails at once). Standard library only, so it builds for
// every platform.
#ifndef PDVKIT_TESTS_SUPPORT_FAKE_SERIAL_DEVICE_H_
#define PDVKIT_TESTS_SUPPORT_FAKE_SERIAL_DEVICE_H_

#include <stdint.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/platform.h"

namespace pdvkit_test {

// One fake line. While it exists it is what open_serial_device returns (a new device object for
// each open, all acting on this line); its destruction puts the platform's devices back. The
// line outlives the devices, so a test can look at the record after Close.
class FakeLine {
 public:
  FakeLine();
  ~FakeLine();
  FakeLine(const FakeLine &) = delete;
  FakeLine &operator=(const FakeLine &) = delete;

  // ---- Script (call before or while the port is open) ----
  // Opening refuses the device (as a missing port).
  void refuse_open(bool refuse);
  // The next device writes send at most these counts each (0: the write sends nothing); after
  // the list is used up, writes send everything.
  void limit_writes(std::vector<uint32_t> counts);
  // Device writes fail (return false) from now on.
  void fail_writes(bool fail);
  void fail_get_state(bool fail);
  void fail_set_state(bool fail);
  void fail_modem_status(bool fail);
  // The escape code that the device refuses (others succeed); 0: none.
  void refuse_escape(uint32_t code);
  void set_modem_status(uint32_t status);
  // The settings get_state reports before any set_state.
  void set_initial_state(const pdvkit::LineSettings &settings);
  // wait_comm_event fails at once instead of blocking.
  void fail_wait_comm_event(bool fail);
  // Bytes arriving from the line, as one chunk.
  void inject(const std::vector<uint8_t> &bytes);
  // Each device read takes at most one injected chunk (else a read takes all that is queued).
  void chunked_reads(bool chunked);
  // The chunks that arrive right after the next device write, once (an answer to the packet).
  void answer_next_write(std::vector<std::vector<uint8_t>> chunks);
  // The device goes away at once: reads and writes fail, has_vanished is true, and a reader
  // waiting for input is woken.
  void vanish();
  // The device goes away as a hung-up pty behind Wine's COM port does: reads go on succeeding
  // with what is still queued and then with nothing, the comm-event wait returns at once with no
  // event, and nobody is woken. Only what fails on a departed device tells: a write, the output
  // queue's query or confirm_present, each of which marks it gone. A read that takes bytes clears
  // the mark, as the platform's devices do when input comes again.
  void vanish_silently();
  // The device goes away once a read has taken the last queued byte (read loop only), when the
  // reader next waits.
  void vanish_when_read_out(bool vanish);
  // Written bytes leave the device one each `byte_time` (0: all at once), and none before `hold`
  // after it was written; until they leave, output_queued counts them and a purge of the output
  // drops them. kNever: they never leave (CTS held low).
  static constexpr std::chrono::milliseconds kNever{-1};
  void pace_output(std::chrono::microseconds byte_time, std::chrono::milliseconds hold);

  // ---- Record ----
  std::vector<uint8_t> written();
  std::vector<uint32_t> write_calls();  // the length asked for in each device write
  std::vector<uint32_t> escapes();
  std::vector<pdvkit::LineSettings> set_states();
  uint32_t event_mask();
  pdvkit::platform::CommTimeouts timeouts();
  uint32_t input_queue();
  uint32_t output_queue();
  std::vector<uint32_t> purges();
  int opens();
  int open_devices();  // devices opened and not yet closed
  uint64_t wait_comm_event_calls();
  uint64_t wait_before_read_calls();
  uint64_t confirm_present_calls();
  size_t pending_input();
  size_t dropped_output();  // bytes a purge dropped before they left
  std::vector<std::chrono::steady_clock::time_point> write_times();  // when each write came

 private:
  friend class FakeSerialDevice;
  // The opener installed while a line exists.
  static pdvkit::platform::SerialDevice *open_device(uint8_t port);

  std::mutex mutex_;
  std::condition_variable changed_;
  bool refuse_open_ = false;
  std::deque<uint32_t> write_limits_;
  bool fail_writes_ = false;
  bool fail_get_state_ = false;
  bool fail_set_state_ = false;
  bool fail_modem_status_ = false;
  uint32_t refused_escape_ = 0;
  uint32_t modem_status_ = 0;
  pdvkit::LineSettings state_{};
  bool fail_wait_comm_event_ = false;
  using Clock = std::chrono::steady_clock;
  // Under mutex_: whether the device has gone; every read, write and wait looks at it.
  bool gone_locked() const { return vanished_; }
  uint32_t queued_output_locked(Clock::time_point now) const;
  void add_input_locked(const std::vector<uint8_t> &bytes);

  std::deque<std::vector<uint8_t>> input_;  // injected chunks, oldest first
  size_t input_bytes_ = 0;
  bool chunked_ = false;
  std::vector<std::vector<uint8_t>> next_write_answer_;
  bool vanished_ = false;
  bool vanish_pending_ = false;  // the reader has not been woken for the departure yet
  bool vanish_when_read_out_ = false;
  bool silently_gone_ = false;  // vanish_silently: gone, whether or not vanished_ says so yet
  bool read_out_ = false;       // the last queued byte was read: the device goes at the next wait
  std::chrono::microseconds output_byte_time_{0};
  std::chrono::milliseconds output_hold_{0};
  std::deque<Clock::time_point> output_leaves_;  // when each byte still held leaves
  size_t dropped_output_ = 0;
  std::vector<Clock::time_point> write_times_;

  std::vector<uint8_t> written_;
  std::vector<uint32_t> write_calls_;
  std::vector<uint32_t> escapes_;
  std::vector<pdvkit::LineSettings> set_states_;
  uint32_t event_mask_ = 0;
  pdvkit::platform::CommTimeouts timeouts_{};
  uint32_t input_queue_ = 0;
  uint32_t output_queue_ = 0;
  std::vector<uint32_t> purges_;
  int opens_ = 0;
  int open_devices_ = 0;
  uint64_t wait_comm_event_calls_ = 0;
  uint64_t wait_before_read_calls_ = 0;
  uint64_t confirm_present_calls_ = 0;
};

}  // namespace pdvkit_test

#endif  // PDVKIT_TESTS_SUPPORT_FAKE_SERIAL_DEVICE_H_
