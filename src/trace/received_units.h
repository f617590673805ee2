// The units of a trace: how the bytes that one side of the line sends are grouped into the lines
// that show them. Pure: the bytes come in with their arrival times, the units go out to a sink,
// and nothing here locks, reads a clock or touches a file. The library's traced device and the
// virtual pad's trace both group bytes with it, so that a unit means the same in both.
#ifndef PDVKIT_TRACE_RECEIVED_UNITS_H_
#define PDVKIT_TRACE_RECEIVED_UNITS_H_

#include <stddef.h>
#include <stdint.h>

#include "link/frame.h"
#include "platform/platform.h"
#include "trace/file_line.h"
#include "trace/link_text.h"

namespace pdvkit {
namespace trace {

// One unit, as a trace line shows it.
struct Unit {
  const uint8_t *bytes;
  size_t length;     // 1 to kMaxUnit
  uint64_t wall_us;  // when its first byte came, on the wall clock
  // A unit of its own (a whole frame, a frame that never completed, a control character or a run
  // of other bytes), or the rest of a frame that an earlier unit began and that broke.
  link_text::Part part;
  uint8_t frame_start;  // with the rest of a frame: the start character that frame began with
};

// Takes the units as they are known whole. `unit.bytes` is good only for the call.
class UnitSink {
 public:
  virtual void unit(const Unit &unit) = 0;

 protected:
  ~UnitSink() = default;
};

// Groups what one side sends into units:
// - a frame, from its start character to its check character, as long as it pauses nowhere for
//   longer than the link waits for the next byte of a frame (frame_pause_us);
// - a frame that breaks (a pause that long, the other side speaking into it, a unit as long as a
//   line holds) is written as far as it came, and what still comes of it is its rest, up to its
//   check character, as link::continues_frame_rest says;
// - outside a frame, each control character alone, and each run of other bytes up to a control
//   character, a pause longer than link::kUnitPauseMs, or kMaxUnit bytes.
// One object per side of one line; its caller keeps it from two threads at once.
class ReceivedUnits {
 public:
  // The reader of a port hands bytes over in bursts up to one reader period apart, so the times
  // the trace sees may be that much further apart at either end of the link's pause.
  static constexpr uint64_t kFramePauseUs =
      (static_cast<uint64_t>(link::kFrameBytePauseMs) +
       2u * static_cast<uint64_t>(platform::kReaderPeriodMs)) *
      1000u;

  explicit ReceivedUnits(uint64_t frame_pause_us = kFramePauseUs)
      : frame_pause_us_(frame_pause_us) {}
  ReceivedUnits(const ReceivedUnits &) = delete;
  ReceivedUnits &operator=(const ReceivedUnits &) = delete;

  // `length` bytes that arrived together, `now_us` on a monotonic clock and `wall_us` on the wall
  // clock; each unit they complete goes to `sink`.
  void received(const uint8_t *bytes, size_t length, uint64_t now_us, uint64_t wall_us,
                UnitSink &sink);

  // The other side spoke, the exchange ended or the device went: what has come is a unit, and a
  // frame that has not completed is broken (what comes after is its rest).
  void cut(UnitSink &sink);

  // What has come so far, as a unit, at the end of a session.
  void flush(UnitSink &sink);

 private:
  void add(uint8_t byte, uint64_t wall_us, UnitSink &sink);
  void write_pending(UnitSink &sink);
  void break_frame(UnitSink &sink);
  void forget_frame();
  bool in_frame() const { return frame_rest_ || (pending_length_ > 0 && frame_.framed()); }

  uint64_t frame_pause_us_;
  // The unit so far: a frame from its start character, the rest of one that broke, or a run of
  // other bytes.
  uint8_t pending_[kMaxUnit];
  size_t pending_length_ = 0;
  uint64_t pending_wall_us_ = 0;  // when its first byte came
  link::FrameReader frame_;       // the frame of the unit, or the one whose rest is coming
  uint8_t frame_start_ = 0;       // that frame's start character
  bool frame_rest_ = false;       // the unit is the rest of a frame that an earlier unit began
  bool rest_from_check_ = false;  // and it begins with the frame's check character
  uint64_t last_received_us_ = 0;
  bool have_received_ = false;
};

}  // namespace trace
}  // namespace pdvkit

#endif  // PDVKIT_TRACE_RECEIVED_UNITS_H_
