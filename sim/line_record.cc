// The record of the virtual PIN pad's line.
#include "sim/line_record.h"

#include <algorithm>

#include "sim/packet.h"

namespace pdvkit_sim {

using Clock = std::chrono::steady_clock;

// Keeps one time-ordered log of line traffic that a recording thread appends to and other threads
// query. Readers work on a copy taken under the mutex, and the packet views are parsed afresh from
// that copy on each call. The two waits sleep on the condition variable that each recorded byte
// signals.
void LineRecord::record(uint8_t byte, bool from_host, Clock::time_point when) {
  std::lock_guard<std::mutex> hold(mutex_);
  events_.push_back({when, from_host, byte});
  if (observer_) observer_(events_.back());
  changed_.notify_all();
}

void LineRecord::set_observer(std::function<void(const LineEvent &)> observer) {
  std::lock_guard<std::mutex> hold(mutex_);
  observer_ = std::move(observer);
}

std::vector<LineEvent> LineRecord::events() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return events_;
}

std::vector<uint8_t> LineRecord::received() const {
  std::vector<uint8_t> bytes;
  // events() returns a copy, so the lock is already released while this loop filters it.
  for (const LineEvent &e : events()) {
    if (e.from_host) bytes.push_back(e.byte);
  }
  return bytes;
}

std::vector<uint8_t> LineRecord::sent() const {
  std::vector<uint8_t> bytes;
  for (const LineEvent &e : events()) {
    if (!e.from_host) bytes.push_back(e.byte);
  }
  return bytes;
}

std::vector<std::vector<uint8_t>> LineRecord::packets_received() const {
  std::vector<std::vector<uint8_t>> packets;
  std::vector<uint8_t> singles;
  split_host_bytes(received(), &packets, &singles);
  return packets;
}

size_t LineRecord::count_received(uint8_t byte) const {
  std::vector<std::vector<uint8_t>> packets;
  std::vector<uint8_t> singles;
  split_host_bytes(received(), &packets, &singles);
  // Counting only the singles keeps a text or check character that equals `byte` out of the
  // result: for 02 41 03 42 06, asking for 06 gives 1 and asking for 42 gives 0.
  return static_cast<size_t>(std::count(singles.begin(), singles.end(), byte));
}

void LineRecord::clear() {
  std::lock_guard<std::mutex> hold(mutex_);
  events_.clear();
}

bool LineRecord::wait_for_received(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> hold(mutex_);
  // The count covers everything held since the last clear(), so bytes recorded before the call
  // satisfy it too.
  return changed_.wait_for(hold, timeout, [&] {
    return static_cast<size_t>(std::count_if(events_.begin(), events_.end(),
                                             [](const LineEvent &e) { return e.from_host; })) >=
           count;
  });
}

void LineRecord::wait_for_quiet(std::chrono::milliseconds quiet,
                                std::chrono::milliseconds timeout) const {
  const Clock::time_point give_up = Clock::now() + timeout;
  std::unique_lock<std::mutex> hold(mutex_);
  while (Clock::now() < give_up) {
    const size_t count = events_.size();
    // A new byte ends this wait early and the loop takes a fresh count, which restarts the quiet
    // period.
    if (!changed_.wait_for(hold, quiet, [&] { return events_.size() != count; })) return;
  }
}

}  // namespace pdvkit_sim
