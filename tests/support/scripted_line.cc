// The scripted pad line and its clock.
#include "support/scripted_line.h"

#include <stddef.h>

#include <algorithm>
#include <utility>

namespace pdvkit_test {
namespace {

// Plays the device and the pad against a simulated clock, which advance_to alone moves, jumping
// from one event to the next. write_packet queues a packet in outgoing_; when it leaves, its
// reply's chunks go into pending_, and when they fall due into ring_, where read_byte finds them.
// A cancel is no event of its own: until_cancel shortens the wait or pause instead. Replies must
// be set before the packets they answer, which keep only an index into them.
constexpr uint32_t kNoLimit = 0xFFFFFFFFu;

// Keeps kNever as infinity: a packet written at 5000 and held for kNever would otherwise wrap to
// 4999 and leave at once.
uint64_t saturated_sum(uint64_t a, uint64_t b) {
  return a > ScriptedLine::kNever - b ? ScriptedLine::kNever : a + b;
}

}  // namespace

ScriptedLine::ScriptedLine(std::vector<Chunk> input, uint64_t departure_us)
    : ring_(pdvkit::pinpad::kPadQueueSize, 0), departure_us_(departure_us) {
  for (Chunk &chunk : input) schedule(std::move(chunk));
  advance_to(0);
}

bool ScriptedLine::read_byte(uint8_t *byte, uint32_t timeout_ms) {
  // A departed pad ends the waiting, but bytes already in the ring buffer can still be read; a
  // cancel withholds them.
  if (!gone() && !cancelled()) wait_for_input(timeout_ms);
  if (cancelled()) return false;
  const uint32_t one = 1;
  if (ring_.Read(one, byte) == 0) return false;
  last_read_us_ = now_us_;
  return true;
}

bool ScriptedLine::wait_for_input(uint32_t ms) {
  // Widened first, as 4294968 ms in microseconds no longer fits 32 bits. At 5000 with ms 20 the
  // deadline is 25000, or 12000 if a cancel is due then.
  const uint64_t deadline = until_cancel(ms == kNoLimit ? kNever : now_us_ + uint64_t{ms} * 1000u);
  for (;;) {
    if (ring_.Wait(0) != 0 || cancelled()) return true;
    const uint64_t next = next_event_us();
    if (next > deadline) {
      if (deadline == kNever) {
        hung_ = true;
        return false;
      }
      advance_to(deadline);
      return cancelled();  // the cancel's wake-up
    }
    advance_to(next);
  }
}

// Leaves packets_ alone, so a control character uses up no reply, and it overtakes packets still
// held.
void ScriptedLine::write_byte(uint8_t byte) {
  Write write{now_us_, {byte}};
  write.sent_us = now_us_;
  write.last_read_us = last_read_us_;
  write.last_arrival_us = last_arrival_us_;
  writes_.push_back(std::move(write));
}

bool ScriptedLine::write_packet(const uint8_t *bytes, uint32_t length) {
  // With two replies, packets 0, 1, 2 and 3 get replies 0, 1, 1 and 1. A refused packet uses up
  // its turn too.
  const size_t reply = replies_.empty() ? SIZE_MAX : std::min(packets_, replies_.size() - 1);
  ++packets_;
  Write write{now_us_, std::vector<uint8_t>(bytes, bytes + length)};
  write.last_read_us = last_read_us_;
  write.last_arrival_us = last_arrival_us_;
  write.failed = reply != SIZE_MAX && replies_[reply].write_fails;
  writes_.push_back(std::move(write));
  if (writes_.back().failed) return false;
  // Packets leave the device in the order they were written.
  uint64_t leaves = saturated_sum(now_us_, reply == SIZE_MAX ? 0 : replies_[reply].hold_us);
  // A packet free to leave at 4000 behind one held until 9000 leaves at 9000. Times in outgoing_
  // thus never decrease, so next_event_us needs only the front and wait_sent only the back.
  if (!outgoing_.empty()) leaves = std::max(leaves, outgoing_.back().leaves_us);
  outgoing_.push_back({writes_.size() - 1, reply, leaves});
  return true;
}

// Reply chunks already in pending_ are kept and still arrive.
void ScriptedLine::purge() {
  ring_.Purge();
  outgoing_.clear();  // they never leave
}

bool ScriptedLine::wait_sent(uint64_t limit_us, uint64_t *drained_us) {
  const uint64_t empty_us = outgoing_.empty() ? now_us_ : outgoing_.back().leaves_us;
  if (empty_us > limit_us) {
    advance_to(std::max(limit_us, now_us_));
    return false;
  }
  // Needed even if the clock stands still: a packet without a hold stays in outgoing_ until
  // advance_to lets it leave.
  advance_to(std::max(empty_us, now_us_));
  *drained_us = now_us_;
  return true;
}

std::vector<uint8_t> ScriptedLine::written() const {
  std::vector<uint8_t> bytes;
  for (const Write &write : writes_)
    bytes.insert(bytes.end(), write.bytes.begin(), write.bytes.end());
  return bytes;
}

std::vector<uint8_t> ScriptedLine::taken() const {
  std::vector<uint8_t> bytes;
  for (const Arrival &arrival : arrived_) {
    if (arrival.taken) {
      bytes.insert(bytes.end(), arrival.chunk.bytes.begin(), arrival.chunk.bytes.end());
    }
  }
  return bytes;
}

void ScriptedLine::advance_to(uint64_t to_us) {
  for (;;) {
    const uint64_t next = next_event_us();
    if (next > to_us || next == kNever) break;
    now_us_ = std::max(now_us_, next);
    // The pad has a packet once it has left the device, and not before the line has carried it
    // from its write on; it answers from then on.
    while (!outgoing_.empty() && outgoing_.front().leaves_us <= now_us_) {
      const Outgoing out = outgoing_.front();
      outgoing_.pop_front();
      Write &write = writes_[out.write];
      write.sent_us = now_us_;
      if (out.reply == SIZE_MAX) continue;
      const uint64_t carried = saturated_sum(
          write.at_us, pdvkit::pinpad::pad_line_time_us(static_cast<uint32_t>(write.bytes.size())));
      // Written at 1000, held 500, with a line time of 3000: it leaves at 1500 but is received at
      // 4000, so a chunk at 200 arrives at 4200.
      const uint64_t received = std::max(now_us_, carried);
      for (const Chunk &chunk : replies_[out.reply].chunks) {
        schedule({saturated_sum(received, chunk.at_us), chunk.bytes});
      }
    }
    while (next_ < pending_.size() && pending_[next_].at_us <= now_us_) {
      Chunk &chunk = pending_[next_++];
      const uint32_t length = static_cast<uint32_t>(chunk.bytes.size());
      const bool taken = ring_.Write(length, chunk.bytes.data()) != 0;
      if (taken) last_arrival_us_ = chunk.at_us;
      arrived_.push_back({std::move(chunk), taken});
    }
    // The pad's departure wakes a waiter, as the port's reader does when it sees the device go.
    if (!departed_ && now_us_ >= departure_us_) {
      // Without this flag next_event_us would return the departure again and the loop would not
      // end.
      departed_ = true;
      ring_.Set();
    }
  }
  now_us_ = std::max(now_us_, to_us);
}

uint64_t ScriptedLine::next_event_us() const {
  uint64_t next = departed_ ? kNever : departure_us_;
  if (!outgoing_.empty()) next = std::min(next, outgoing_.front().leaves_us);
  if (next_ < pending_.size()) next = std::min(next, pending_[next_].at_us);
  return next;
}

void ScriptedLine::schedule(Chunk chunk) {
  // After the chunks that come at the same time or earlier, so that each time keeps its order.
  const auto at = std::upper_bound(
      pending_.begin() + static_cast<std::ptrdiff_t>(next_), pending_.end(), chunk.at_us,
      [](uint64_t at_us, const Chunk &other) { return at_us < other.at_us; });
  pending_.insert(at, std::move(chunk));
}

}  // namespace pdvkit_test
