// The units of a trace, from the bytes of one side of the line.
#include "trace/received_units.h"

namespace pdvkit {
namespace trace {
namespace {

constexpr uint64_t kUnitPauseUs = static_cast<uint64_t>(link::kUnitPauseMs) * 1000u;

}  // namespace

void ReceivedUnits::received(const uint8_t *bytes, size_t length, uint64_t now_us, uint64_t wall_us,
                             UnitSink &sink) {
  if (bytes == nullptr || length == 0) return;
  // Inside a frame only the frame pause ends the unit, so that a frame the link accepts is one
  // unit with its check character; a frame quiet for longer is broken.
  if (have_received_) {
    const uint64_t quiet = now_us - last_received_us_;
    if (in_frame()) {
      if (quiet > frame_pause_us_) break_frame(sink);
    } else if (quiet > kUnitPauseUs) {
      write_pending(sink);
      forget_frame();
    }
  }
  last_received_us_ = now_us;
  have_received_ = true;
  for (size_t i = 0; i < length; ++i) add(bytes[i], wall_us, sink);
}

void ReceivedUnits::cut(UnitSink &sink) {
  if (in_frame()) {
    break_frame(sink);
    return;
  }
  write_pending(sink);
  forget_frame();
}

void ReceivedUnits::flush(UnitSink &sink) {
  write_pending(sink);
}

void ReceivedUnits::add(uint8_t byte, uint64_t wall_us, UnitSink &sink) {
  if (frame_rest_ && !link::continues_frame_rest(frame_, byte)) {
    write_pending(sink);
    forget_frame();
  }
  const bool control = link::control_name(byte) != nullptr;
  // A run of other bytes ends before a control character.
  if (pending_length_ > 0 && !in_frame() && control) {
    write_pending(sink);
    forget_frame();
  }
  if (pending_length_ == 0) {
    pending_wall_us_ = wall_us;
    rest_from_check_ = frame_rest_ && frame_.awaits_check();
    if (!frame_rest_) frame_start_ = byte;
  }
  pending_[pending_length_++] = byte;
  // A frame ends with its check character; outside one, a control character is a unit of its own.
  const bool completes = frame_.add(byte);
  if (completes || (!frame_rest_ && !frame_.framed() && control)) {
    write_pending(sink);
    forget_frame();
  } else if (pending_length_ == kMaxUnit) {
    // A frame as long as a line holds will not be taken; a run of other bytes goes on in the next.
    if (in_frame()) {
      break_frame(sink);
    } else {
      write_pending(sink);
      forget_frame();
    }
  }
}

void ReceivedUnits::write_pending(UnitSink &sink) {
  if (pending_length_ == 0) return;
  const link_text::Part part = !frame_rest_       ? link_text::Part::kUnit
                               : rest_from_check_ ? link_text::Part::kRestFromCheck
                                                  : link_text::Part::kRestOfText;
  sink.unit(Unit{pending_, pending_length_, pending_wall_us_, part, frame_start_});
  pending_length_ = 0;
}

// What came of a frame that will not complete is written now; what is still to come of it is
// its rest.
void ReceivedUnits::break_frame(UnitSink &sink) {
  write_pending(sink);
  frame_rest_ = true;
}

void ReceivedUnits::forget_frame() {
  frame_ = link::FrameReader();
  frame_rest_ = false;
}

}  // namespace trace
}  // namespace pdvkit
