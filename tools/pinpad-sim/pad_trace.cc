// The virtual PIN pad's line as trace text.
#include "pinpad-sim/pad_trace.h"

#include "trace/link_text.h"

namespace pdvkit_tools {

std::string format_pad_trace(const std::vector<pdvkit_sim::LineEvent> &events,
                             std::chrono::steady_clock::time_point origin) {
  using pdvkit::link_text::Direction;
  std::vector<pdvkit::link_text::TimedByte> bytes;
  bytes.reserve(events.size());
  for (const pdvkit_sim::LineEvent &e : events) {
    bytes.push_back({e.when, e.from_host ? Direction::kHostToPad : Direction::kPadToHost, e.byte});
  }
  return pdvkit::link_text::format_trace(bytes, origin);
}

}  // namespace pdvkit_tools
