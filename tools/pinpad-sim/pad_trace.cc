// The virtual PIN pad's line in the lines of the library's trace files.
#include "pinpad-sim/pad_trace.h"

#include "platform/trace_file.h"
#include "trace/card_mask.h"
#include "trace/file_line.h"
#include "trace/link_text.h"
#include "trace/received_units.h"

namespace pdvkit_tools {
namespace {

namespace trace = pdvkit::trace;
using pdvkit::link_text::Direction;

std::string time_text(uint64_t wall_us) {
  char text[trace::kTimeText];
  trace::format_time(pdvkit::platform::local_time(wall_us),
                     static_cast<unsigned>(wall_us / 1000u % 1000u), text);
  return text;
}

// The lines of one side's units, as the library's trace writes them.
class LineWriter final : public trace::UnitSink {
 public:
  LineWriter(Direction direction, uint32_t pid, const std::string &label, std::string *out)
      : direction_(direction), pid_(pid), label_(label), out_(out), line_(trace::kMaxLine) {}

  void unit(const trace::Unit &unit) override {
    const size_t n = trace::format_unit_line(
        time_text(unit.wall_us).c_str(), pid_, label_.c_str(), direction_, unit.bytes, unit.length,
        unit.part, unit.frame_start, false, scratch_, line_.data(), line_.size());
    out_->append(line_.data(), n < line_.size() ? n : line_.size() - 1);
  }

 private:
  Direction direction_;
  uint32_t pid_;
  const std::string &label_;
  std::string *out_;
  std::vector<char> line_;
  uint8_t scratch_[trace::kMaxUnit];
};

}  // namespace

std::string format_pad_trace(const std::vector<pdvkit_sim::LineEvent> &events,
                             std::chrono::steady_clock::time_point origin, uint64_t origin_wall_us,
                             uint32_t pid, unsigned port, const std::string &device) {
  // Labelled as the library labels a port it opened by number.
  const std::string label = "COM" + std::to_string(port) + " = " + device;
  std::string out;
  {
    std::vector<char> line(trace::kMaxLine);
    const size_t n =
        trace::format_note_line(time_text(origin_wall_us).c_str(), pid, label.c_str(),
                                "card data masked under rule 3", line.data(), line.size());
    out.append(line.data(), n < line.size() ? n : line.size() - 1);
  }
  static_assert(trace::kMaskRule == 3, "the note names the rule the trace masks under");
  // Each side's bytes are grouped as the library groups what it receives, and what one side has
  // said is a unit once the other speaks.
  LineWriter host_lines(Direction::kHostToPad, pid, label, &out);
  LineWriter pad_lines(Direction::kPadToHost, pid, label, &out);
  trace::ReceivedUnits host, pad;
  bool last_from_host = false;
  for (size_t i = 0; i < events.size(); ++i) {
    const pdvkit_sim::LineEvent &e = events[i];
    if (i > 0 && e.from_host != last_from_host) {
      if (e.from_host) {
        pad.cut(pad_lines);
      } else {
        host.cut(host_lines);
      }
    }
    last_from_host = e.from_host;
    const auto since = std::chrono::duration_cast<std::chrono::microseconds>(e.when - origin);
    const uint64_t since_us = static_cast<uint64_t>(since.count() > 0 ? since.count() : 0);
    if (e.from_host) {
      host.received(&e.byte, 1, since_us, origin_wall_us + since_us, host_lines);
    } else {
      pad.received(&e.byte, 1, since_us, origin_wall_us + since_us, pad_lines);
    }
  }
  if (last_from_host) {
    host.cut(host_lines);
  } else {
    pad.cut(pad_lines);
  }
  return out;
}

}  // namespace pdvkit_tools
