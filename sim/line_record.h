// What the virtual PIN pad's line has carried: every byte, received or sent, with its time. The
// serving thread records; tests and tools read and wait from other threads.
#ifndef PDVKIT_SIM_LINE_RECORD_H_
#define PDVKIT_SIM_LINE_RECORD_H_

#include <stddef.h>
#include <stdint.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace pdvkit_sim {

// One byte on the line, with the time the pad saw it (received) or wrote it (sent).
struct LineEvent {
  std::chrono::steady_clock::time_point when;
  bool from_host;  // true: the host wrote it and the pad received it
  uint8_t byte;
};

class LineRecord {
 public:
  // Adds one byte and hands it to the observer, on the caller's thread, under the record's lock
  // (so the observer must not call back into the record).
  void record(uint8_t byte, bool from_host, std::chrono::steady_clock::time_point when);
  void set_observer(std::function<void(const LineEvent &)> observer);

  std::vector<LineEvent> events() const;
  std::vector<uint8_t> received() const;  // bytes from the host, in order
  std::vector<uint8_t> sent() const;      // bytes from the pad, in order
  // The packets the host wrote (start character to check character), in order.
  std::vector<std::vector<uint8_t>> packets_received() const;
  size_t count_received(uint8_t byte) const;  // outside packets: ACKs and NAKs of the host
  void clear();
  // Waits until `count` bytes have come from the host; false after `timeout`.
  bool wait_for_received(size_t count, std::chrono::milliseconds timeout) const;
  // Waits until nothing has been recorded for `quiet` (at most `timeout`).
  void wait_for_quiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<LineEvent> events_;
  std::function<void(const LineEvent &)> observer_;
};

}  // namespace pdvkit_sim

#endif  // PDVKIT_SIM_LINE_RECORD_H_
