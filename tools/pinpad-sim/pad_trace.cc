// The virtual PIN pad's line in the lines of the library's trace files.
#include "pinpad-sim/pad_trace.h"

#include "platform/trace_file.h"
#include "trace/card_mask.h"
#include "trace/file_line.h"
#include "trace/link_text.h"

namespace pdvkit_tools {
namespace {

// The milliseconds are cut, not rounded: a wall_us ending in 123987 gives 123.
std::string time_text(uint64_t wall_us) {
  char text[pdvkit::trace::kTimeText];
  pdvkit::trace::format_time(pdvkit::platform::local_time(wall_us),
                             static_cast<unsigned>(wall_us / 1000u % 1000u), text);
  return text;
}

}  // namespace

std::string format_pad_trace(const std::vector<pdvkit_sim::LineEvent> &events,
                             std::chrono::steady_clock::time_point origin, uint64_t origin_wall_us,
                             uint32_t pid, unsigned port, const std::string &device) {
  using pdvkit::link_text::Direction;
  namespace trace = pdvkit::trace;
  std::vector<pdvkit::link_text::TimedByte> bytes;
  // One entry per event, in the same order, so an index into bytes is also an index into events.
  bytes.reserve(events.size());
  for (const pdvkit_sim::LineEvent &e : events) {
    bytes.push_back({e.when, e.from_host ? Direction::kHostToPad : Direction::kPadToHost, e.byte});
  }
  // Labelled as the library labels a port it opened by number.
  const std::string label = "COM" + std::to_string(port) + " = " + device;
  std::string out;
  std::vector<char> line(trace::kMaxLine);
  const auto add = [&](size_t n) {
    // When the formatter reports a length that does not fit the buffer, only size() - 1 characters
    // are taken, so the append never reads past the end of the buffer.
    out.append(line.data(), n < line.size() ? n : line.size() - 1);
  };
  add(trace::format_note_line(time_text(origin_wall_us).c_str(), pid, label.c_str(),
                              "card data masked under rule 2", line.data(), line.size()));
  // The note above spells the rule number out as text, so a change of kMaskRule has to stop the
  // build until that text is changed too.
  static_assert(trace::kMaskRule == 2, "the note names the rule the trace masks under");
  for (size_t i = 0; i < bytes.size();) {
    const size_t length = pdvkit::link_text::unit_length(bytes.data() + i, bytes.size() - i);
    const auto since =
        std::chrono::duration_cast<std::chrono::microseconds>(bytes[i].when - origin);
    // A unit is timed by its first byte. One that came before origin gets the origin's time, since
    // a negative count cast to unsigned would wrap to a huge value.
    const uint64_t wall_us =
        origin_wall_us + static_cast<uint64_t>(since.count() > 0 ? since.count() : 0);
    std::vector<uint8_t> unit;
    for (size_t j = i; j < i + length; ++j) unit.push_back(bytes[j].byte);
    // Masking runs on the whole unit before it is cut into lines, so a card number that straddles
    // a cut is still seen in one piece.
    trace::mask_card_data(unit.data(), unit.size());
    // A unit longer than kMaxUnit becomes several lines with the same time and direction.
    for (size_t at = 0; at < unit.size(); at += trace::kMaxUnit) {
      const size_t piece = unit.size() - at < trace::kMaxUnit ? unit.size() - at : trace::kMaxUnit;
      add(trace::format_traffic_line(time_text(wall_us).c_str(), pid, label.c_str(),
                                     bytes[i].direction, unit.data() + at, piece, line.data(),
                                     line.size()));
    }
    i += length;
  }
  return out;
}

}  // namespace pdvkit_tools
