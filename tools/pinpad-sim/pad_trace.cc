// The virtual PIN pad's line as trace text.
#include "pinpad-sim/pad_trace.h"

#include "pinpad/line_trace.h"

namespace pdvkit_tools {

std::string format_pad_trace(const std::vector<pdvkit_sim::LineEvent> &events,
                             std::chrono::steady_clock::time_point origin) {
  using pdvkit::line_trace::Direction;
  std::vector<pdvkit::line_trace::TimedByte> bytes;
  bytes.reserve(events.size());
  for (const pdvkit_sim::LineEvent &e : events) {
    bytes.push_back({e.when, e.from_host ? Direction::kHostToPad : Direction::kPadToHost, e.byte});
  }
  return pdvkit::line_trace::format_trace(bytes, origin);
}

}  // namespace pdvkit_tools
