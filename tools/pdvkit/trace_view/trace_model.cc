// Trace files read back as exchanges, faults and the units of the timeline.
#include "trace_view/trace_model.h"

#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "common/trace_lines.h"
#include "link/frame.h"
#include "pinpad/line_timing.h"
#include "trace_view/trace_text.h"

namespace pdvkit_cli {

bool is_failure(const std::string &status) {
  return status != "ppOk" && status != kNoEndStatus;
}

const FaultKind kFaultKinds[kFaultKindCount] = {
    FaultKind::kBadCheck,         FaultKind::kWrongFraming, FaultKind::kStray, FaultKind::kNoAnswer,
    FaultKind::kNoAnswerAfterAck, FaultKind::kStall,        FaultKind::kGone};

const char *fault_name(FaultKind kind) {
  switch (kind) {
    case FaultKind::kBadCheck:
      return "bad_check";
    case FaultKind::kWrongFraming:
      return "wrong_framing";
    case FaultKind::kStray:
      return "stray";
    case FaultKind::kNoAnswer:
      return "no_answer";
    case FaultKind::kNoAnswerAfterAck:
      return "no_answer_after_ack";
    case FaultKind::kStall:
      return "stall";
    case FaultKind::kGone:
      return "gone";
  }
  return "";
}

namespace {

using pdvkit_tools::TraceKind;
using pdvkit_tools::TraceLineView;

// The pad's line: 1200 baud, 7 data bits, even parity, one stop bit.
constexpr uint32_t kPadBaud = 1200;
constexpr uint8_t kPadDataBits = 7;
constexpr uint8_t kPadEvenParity = 2;
constexpr uint8_t kPadOneStopBit = 0;

// How long `bytes` take on the pad's line, in whole milliseconds.
int64_t line_ms(size_t bytes) {
  const uint64_t us = pdvkit::pinpad::line_time_us(static_cast<uint32_t>(bytes), kPadBaud,
                                                   kPadDataBits, kPadEvenParity, kPadOneStopBit);
  return static_cast<int64_t>(us / 1000);
}

// Where a readable line is, and when, for a trace whose lines are not in time order.
struct Placed {
  int64_t local_ms;
  int64_t utc_ms;
  uint32_t file;
  size_t begin, length;  // in its file's text, without the line end
};

// What one process's session on one port has said since its last exchange ended.
struct Stream {
  // The command: its first copy's bytes, text and time.
  size_t port = 0;
  std::string command;
  std::string_view start;  // in the trace's text, which outlives the build
  int64_t start_ms = 0;
  std::vector<uint8_t> command_bytes;
  // The copies sent, the pad's ACK and its answer.
  int64_t last_copy_ms = 0;
  size_t last_copy_item = 0;
  int64_t ack_at = 0;
  size_t ack_item = 0;
  int64_t answer_end = 0;
  int64_t last_at = 0;    // the time of its last line
  size_t stall_item = 0;  // a frame that stopped
  std::vector<FaultKind> faults;
  int start_offset_min = 0;  // the UTC offset of `start`
  int attempts = 0;
  int answer_attempts = 0;
  uint8_t command_start = 0;
  bool have_command = false;
  bool have_copy = false;
  bool awaiting_ack = false;
  bool reply_since_copy = true;
  bool have_ack = false;
  bool answer_after_ack = false;  // an answer frame came after the pad's ACK
  bool answer_pending = false;    // an answer frame came and the host has not answered it
  bool have_answer = false;
  bool gone = false;     // the device went during this exchange
  bool stalled = false;  // a frame stopped: a stall unless the device went

  void reset() {
    const size_t keep = port;
    *this = Stream();
    port = keep;
  }
};

std::string command_text(const std::vector<uint8_t> &bytes) {
  std::string text;
  const uint8_t end = pdvkit::link::end_for(bytes[0]);
  for (size_t i = 1; i < bytes.size() && bytes[i] != end; ++i) {
    const uint8_t c = bytes[i];
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      text += static_cast<char>(c);
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      text += hex;
    }
  }
  return text;
}

std::string hex_text(const std::vector<uint8_t> &bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char hex[4];
    snprintf(hex, sizeof hex, i == 0 ? "%02x" : " %02x", bytes[i]);
    text += hex;
  }
  return text;
}

class Builder {
 public:
  // With `timeline`, each unit and event goes into the model's items too.
  Builder(TraceModel *model, bool timeline) : model_(*model), timeline_(timeline) {}

  // Exchanges that no end line closed (a trace of the pad's side, a file that stops) end with the
  // input, with the status "none".
  void finish() {
    for (auto &entry : streams_) {
      Stream &s = entry.second;
      if (s.have_command) close_unended(s);
    }
    // Exchanges end in the order they began unless two processes share the trace: nearly always
    // in order already, and then not moved.
    const auto by_start = [](const TraceExchange &a, const TraceExchange &b) {
      return a.start_ms < b.start_ms;
    };
    if (!std::is_sorted(model_.exchanges.begin(), model_.exchanges.end(), by_start))
      std::stable_sort(model_.exchanges.begin(), model_.exchanges.end(), by_start);
  }

  void add(const TraceLineView &line, int64_t utc_ms, int64_t origin_utc_ms) {
    line_offset_min_ = static_cast<int>((line.local_ms - utc_ms) / 60000);
    const size_t port = port_index(line.port);
    Stream &s = stream(line.pid, port);
    PortSummary &summary = model_.ports[port];
    TraceItem item{utc_ms - origin_utc_ms, 0, port, ItemKind::kOther, false, "", ""};
    // A frame that stopped is a stall unless what follows it is the device's departure.
    if (s.stalled && line.kind != TraceKind::kGone)
      fault(s, summary, FaultKind::kStall, s.stall_item);
    s.stalled = false;
    // A note may come inside an exchange (a file that rotated begins with one); an open or a
    // close cannot.
    const bool new_session = line.kind == TraceKind::kOpen || line.kind == TraceKind::kClose;
    if (new_session && s.have_command) close_unended(s);
    if (line.kind != TraceKind::kNote) s.last_at = item.at_ms;
    switch (line.kind) {
      case TraceKind::kTraffic: {
        item.type = unit_type(line.bytes);
        item.from_host = line.from_host;
        if (timeline_) {
          item.text = line.names;
          item.hex = hex_text(line.bytes);
          item.duration_ms = line_ms(line.bytes.size());
        }
        const size_t index = push_item(item);
        traffic(line, item.at_ms, item.type, index, s, summary);
        return;
      }
      case TraceKind::kEnd:
        end(line, item.at_ms, s, summary);
        return;
      case TraceKind::kGone:
        item.type = ItemKind::kGone;
        item.text = "the device has gone";
        // Copies that get nothing back from a device that has gone are not the pad's silence.
        s.gone = true;
        s.reply_since_copy = true;
        fault(s, summary, FaultKind::kGone, push_item(item));
        return;
      case TraceKind::kOpen:
        ++summary.opens;
        item.type = ItemKind::kOpen;
        item.text = "open  " + std::string(line.version) +
                    (line.program.empty() ? "" : "  " + std::string(line.program));
        push_item(item);
        s.reset();
        return;
      case TraceKind::kOpenFailed:
        ++summary.failed_opens[std::string(line.reason)];
        item.type = ItemKind::kOpenFailed;
        item.text = "open failed  " + std::string(line.reason) +
                    (line.text.empty() ? "" : "  " + std::string(line.text));
        push_item(item);
        return;
      case TraceKind::kClose:
        item.type = ItemKind::kClose;
        item.text = "close";
        push_item(item);
        return;
      case TraceKind::kNote:
        return;
    }
  }

 private:
  // The item's index on the timeline, or SIZE_MAX without one.
  size_t push_item(const TraceItem &item) {
    if (!timeline_) return SIZE_MAX;
    model_.items.push_back(item);
    return model_.items.size() - 1;
  }

  static ItemKind unit_type(const std::vector<uint8_t> &bytes) {
    const bool single = bytes.size() == 1;
    if (single && bytes[0] == pdvkit::link::kACK) return ItemKind::kAck;
    if (single && bytes[0] == pdvkit::link::kNAK) return ItemKind::kNak;
    return pdvkit::link::is_start(bytes[0]) ? ItemKind::kFrame : ItemKind::kOther;
  }

  size_t port_index(std::string_view name) {
    // Lines come in runs of one port: the last one's index, without a lookup.
    if (!model_.ports.empty() && model_.ports[last_port_].name == name) return last_port_;
    last_port_ = find_port(name);
    return last_port_;
  }

  size_t find_port(std::string_view name) {
    const auto found = port_of_.find(name);
    if (found != port_of_.end()) return found->second;
    PortSummary summary;
    summary.name = name;
    model_.ports.push_back(summary);
    port_of_.emplace(name, model_.ports.size() - 1);
    return model_.ports.size() - 1;
  }

  Stream &stream(uint32_t pid, size_t port) {
    const auto key = std::make_pair(pid, port);
    const auto found = streams_.find(key);
    if (found != streams_.end()) return found->second;
    Stream &s = streams_[key];
    s.port = port;
    return s;
  }

  void fault(Stream &s, PortSummary &summary, FaultKind kind, size_t item) {
    ++summary.faults[static_cast<size_t>(kind)];
    s.faults.push_back(kind);
    if (item < model_.items.size() && !model_.items[item].has_fault) {
      model_.items[item].has_fault = true;
      model_.items[item].fault = kind;
    }
  }

  void traffic(const TraceLineView &line, int64_t at, ItemKind type, size_t index, Stream &s,
               PortSummary &summary) {
    const std::vector<uint8_t> &bytes = line.bytes;
    if (line.from_host) {
      if (type == ItemKind::kFrame && s.have_command &&
          (bytes != s.command_bytes || s.have_answer || (s.have_ack && !s.answer_pending))) {
        // Another command, or the same again after the last was done with: the exchange before
        // it had no end line.
        close_unended(s);
        s.last_at = at;
      }
      if (type == ItemKind::kFrame) {
        // A copy of the command that got nothing back at all before this one.
        if (s.have_copy && !s.reply_since_copy && !s.gone)
          fault(s, summary, FaultKind::kNoAnswer, s.last_copy_item);
        if (!s.have_command) {
          s.have_command = true;
          s.command_start = bytes[0];
          s.command = command_text(bytes);
          s.command_bytes = bytes;
          s.start = line.time;
          s.start_ms = at;
          s.start_offset_min = line_offset_min_;
        }
        ++s.attempts;
        if (index != SIZE_MAX) model_.items[index].retry = s.attempts > 1;
        s.have_copy = true;
        s.reply_since_copy = false;
        s.awaiting_ack = true;
        s.last_copy_ms = at;
        s.last_copy_item = index;
      } else if (type == ItemKind::kAck) {
        if (s.answer_pending) {
          s.have_answer = true;
          s.answer_end = at;
        }
        s.answer_pending = false;
      } else if (type == ItemKind::kNak) {
        ++summary.naks_sent;
        s.answer_pending = false;
      }
      return;
    }
    s.reply_since_copy = true;
    switch (type) {
      case ItemKind::kAck:
        if (s.awaiting_ack) {
          s.have_ack = true;
          s.ack_at = at;
          s.ack_item = index;
          s.answer_after_ack = false;
        }
        s.awaiting_ack = false;
        break;
      case ItemKind::kNak:
        ++summary.naks_received;
        s.awaiting_ack = false;
        break;
      case ItemKind::kFrame: {
        ++s.answer_attempts;
        s.answer_pending = true;
        s.answer_after_ack = s.have_ack;
        const size_t length = pdvkit::link::frame_length(bytes.data(), bytes.size());
        if (length == 0) {
          s.stalled = true;
          s.stall_item = index;
        } else if (s.have_command && bytes[0] != s.command_start) {
          fault(s, summary, FaultKind::kWrongFraming, index);
        } else if (pdvkit::link::check_character(bytes.data() + 1, length - 2) !=
                   bytes[length - 1]) {
          fault(s, summary, FaultKind::kBadCheck, index);
        }
        break;
      }
      default: {
        static constexpr std::string_view kRest = "(the rest of a frame)";
        const bool rest = line.names.size() >= kRest.size() &&
                          line.names.substr(line.names.size() - kRest.size()) == kRest;
        if (!rest && s.awaiting_ack) fault(s, summary, FaultKind::kStray, index);
        break;
      }
    }
  }

  void close_unended(Stream &s) {
    TraceLineView line;
    line.status = kNoEndStatus;
    line.ms = s.last_at - s.start_ms;
    line.time = s.start;
    line_offset_min_ = s.start_offset_min;
    end(line, s.last_at, s, model_.ports[s.port]);
  }

  void end(const TraceLineView &line, int64_t at, Stream &s, PortSummary &summary) {
    if (s.have_copy && !s.reply_since_copy && !s.gone)
      fault(s, summary, FaultKind::kNoAnswer, s.last_copy_item);
    // The pad took the command and never answered it: it does not know the command, or it waits
    // for the customer.
    if (line.status == "ppNoAnswer" && s.have_ack && !s.answer_after_ack && !s.gone)
      fault(s, summary, FaultKind::kNoAnswerAfterAck, s.ack_item);
    TraceExchange e;
    e.port = s.port;
    e.status = line.status;
    e.ms = line.ms;
    e.command = std::move(s.command);
    e.start = s.have_command ? s.start : line.time;
    e.utc_offset_min = s.have_command ? s.start_offset_min : line_offset_min_;
    e.start_ms = s.have_command ? s.start_ms : at - line.ms;
    e.attempts = s.attempts;
    e.answer_attempts = s.answer_attempts;
    e.faults = std::move(s.faults);
    if (s.have_ack) {
      e.has_ack_ms = true;
      e.ack_ms = s.ack_at - s.last_copy_ms;
      summary.ack_ms.push_back(e.ack_ms);
    }
    if (s.have_ack && s.have_answer && s.answer_end >= s.ack_at) {
      e.has_answer_ms = true;
      e.answer_ms = s.answer_end - s.ack_at;
      summary.answer_ms.push_back(e.answer_ms);
    }
    ++summary.exchanges;
    ++summary.statuses[e.status];
    if (e.attempts > 0) ++summary.attempts[e.attempts];
    if (e.answer_attempts > 0) ++summary.answer_attempts[e.answer_attempts];
    model_.exchanges.push_back(std::move(e));
    s.reset();
  }

  TraceModel &model_;
  const bool timeline_;
  size_t last_port_ = 0;
  int line_offset_min_ = 0;  // the UTC offset of the line being read
  std::map<std::string, size_t, std::less<>> port_of_;
  std::map<std::pair<uint32_t, size_t>, Stream> streams_;  // by pid and port
};

}  // namespace

Spread spread_of(std::vector<int64_t> values) {
  Spread spread;
  if (values.empty()) return spread;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  spread.median = values[(n + 1) / 2 - 1];
  spread.p90 = values[(9 * n + 9) / 10 - 1];
  spread.max = values.back();
  return spread;
}

TraceModel build_trace_model(const std::vector<std::string> &files,
                             const std::vector<std::string> &texts, bool timeline) {
  const std::map<uint32_t, int> first_offset = first_offsets(texts);
  TraceLineView parsed;  // read again and again, its bytes' room kept
  const auto line_at = [&](uint32_t file, size_t begin, size_t length) {
    return std::string_view(texts[file]).substr(begin, length);
  };
  // The line's time in UTC, by the offset of its process's session.
  std::map<uint32_t, int> offset = first_offset;
  const auto utc_of = [&](const TraceLineView &l) {
    if (l.kind == TraceKind::kOpen && l.has_utc_offset) offset[l.pid] = l.utc_offset_min;
    const auto found = offset.find(l.pid);
    return l.local_ms - (found != offset.end() ? found->second : 0) * int64_t{60000};
  };

  // A trace is nearly always in time order already: then each line is read once, as it comes.
  {
    TraceModel model;
    model.files = files;
    Builder builder(&model, timeline);
    bool in_order = true, first = true;
    int64_t origin = 0, last = 0;
    for_each_line(texts, [&](uint32_t f, size_t begin, size_t length, size_t number) {
      if (!pdvkit_tools::parse_trace_line(line_at(f, begin, length), &parsed)) {
        model.unreadable.push_back({files[f], number});
        return true;
      }
      const int64_t utc = utc_of(parsed);
      if (first) {
        origin = last = utc;
        model.origin_local_ms = parsed.local_ms;
        first = false;
      }
      in_order = utc >= last;
      last = utc;
      if (in_order) builder.add(parsed, utc, origin);
      return in_order;
    });
    if (in_order) {
      builder.finish();
      return model;
    }
  }

  // Lines out of order (files merged, a clock set back): placed in time by small records, then
  // read again in that order, so that the parsed lines are never all held at once.
  TraceModel model;
  model.files = files;
  offset = first_offset;
  std::vector<Placed> placed;
  for_each_line(texts, [&](uint32_t f, size_t begin, size_t length, size_t number) {
    if (!pdvkit_tools::parse_trace_line(line_at(f, begin, length), &parsed)) {
      model.unreadable.push_back({files[f], number});
    } else {
      placed.push_back({parsed.local_ms, utc_of(parsed), f, begin, length});
    }
    return true;
  });
  std::stable_sort(placed.begin(), placed.end(),
                   [](const Placed &a, const Placed &b) { return a.utc_ms < b.utc_ms; });
  if (placed.empty()) return model;
  const int64_t origin = placed.front().utc_ms;
  model.origin_local_ms = placed.front().local_ms;
  Builder builder(&model, timeline);
  for (const Placed &p : placed) {
    pdvkit_tools::parse_trace_line(line_at(p.file, p.begin, p.length), &parsed);
    builder.add(parsed, p.utc_ms, origin);
  }
  builder.finish();
  return model;
}

}  // namespace pdvkit_cli
