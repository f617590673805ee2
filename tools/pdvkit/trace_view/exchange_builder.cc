// What each line of a trace does to its exchange.
#include "trace_view/exchange_builder.h"

#include <stdio.h>

#include <algorithm>

#include "link/frame.h"
#include "pinpad/line_timing.h"

namespace pdvkit_cli {

using pdvkit_tools::TraceKind;
using pdvkit_tools::TraceLineView;

namespace {

// The pad's line: 1200 baud, 7 data bits, even parity, one stop bit.
constexpr uint32_t kPadBaud = 1200;
constexpr uint8_t kPadDataBits = 7;
// The parity and stop-bit values are codes for line_time_us and not counts: 0 here selects one
// stop bit.
constexpr uint8_t kPadEvenParity = 2;
constexpr uint8_t kPadOneStopBit = 0;

// How long `bytes` take on the pad's line, in whole milliseconds.
int64_t line_ms(size_t bytes) {
  // With its start bit a character takes 10 bits, so the line carries 120 characters a second, and
  // 12 bytes last about 100 ms.
  const uint64_t us = pdvkit::pinpad::line_time_us(static_cast<uint32_t>(bytes), kPadBaud,
                                                   kPadDataBits, kPadEvenParity, kPadOneStopBit);
  // Rounds down, so part of a millisecond is dropped.
  return static_cast<int64_t>(us / 1000);
}

// Shows what lies between a frame's start byte and the end byte that belongs to it; the check
// character after the end is left out. The bytes must not be empty. A frame that was cut off is
// shown as far as it goes.
std::string command_text(const std::vector<uint8_t> &bytes) {
  std::string text;
  const uint8_t end = pdvkit::link::end_for(bytes[0]);
  for (size_t i = 1; i < bytes.size() && bytes[i] != end; ++i) {
    const uint8_t c = bytes[i];
    // The backslash is escaped too, as \x5C, so that an escape in the text cannot be confused with
    // characters the command really held.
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

}  // namespace

// Depends on its arguments alone and returns the new state, so traffic can compare the states
// before and after a unit.
ExchangeState next_state(ExchangeState state, bool from_host, ItemKind kind) {
  if (from_host) {
    if (kind == ItemKind::kFrame) {
      // Each copy, a repeated one too, is owed a reply again. The answer's state is kept, because
      // a pending answer may still be acknowledged.
      state.copy = CopyState::kUnanswered;
    } else if (state.answer == AnswerState::kPending &&
               (kind == ItemKind::kAck || kind == ItemKind::kNak)) {
      state.answer = kind == ItemKind::kAck ? AnswerState::kTaken : AnswerState::kRefused;
    }
    return state;
  }
  // An ACK or NAK counts only while one is owed; a second ACK leaves the copy as it was.
  if (state.awaiting_ack() && (kind == ItemKind::kAck || kind == ItemKind::kNak)) {
    state.copy = kind == ItemKind::kAck ? CopyState::kAcked : CopyState::kNaked;
  } else if (state.copy == CopyState::kUnanswered) {
    // The copy still awaits its ACK after this, so a stray byte followed by an ACK ends in kAcked.
    state.copy = CopyState::kAnsweredOtherwise;
  }
  // A frame can change both halves: before the ACK it marks the copy as answered otherwise and
  // also becomes the pending answer.
  if (kind == ItemKind::kFrame) state.answer = AnswerState::kPending;
  return state;
}

// Reads the fault list, which end moves into the finished exchange, so it must be asked before
// that.
bool Stream::device_gone() const {
  return std::find(faults.begin(), faults.end(), FaultKind::kGone) != faults.end();
}

// The model is kept by reference: it must not be null and must outlive the builder.
ExchangeBuilder::ExchangeBuilder(TraceModel *model, bool timeline)
    : model_(*model), timeline_(timeline) {}

void ExchangeBuilder::finish() {
  for (auto &entry : streams_) {
    Stream &s = entry.second;
    if (s.state.has_command()) close_unended(s);
  }
  // Exchanges end in the order they began unless two processes share the trace: nearly always
  // in order already, and then not moved.
  const auto by_start = [](const TraceExchange &a, const TraceExchange &b) {
    // Together with the stable sort this keeps exchanges that began in the same millisecond in the
    // order they ended.
    return a.start_ms < b.start_ms;
  };
  if (!std::is_sorted(model_.exchanges.begin(), model_.exchanges.end(), by_start))
    std::stable_sort(model_.exchanges.begin(), model_.exchanges.end(), by_start);
}

void ExchangeBuilder::add(const TraceLineView &line, int64_t utc_ms, int64_t origin_utc_ms) {
  // Local time less UTC in minutes: three hours behind UTC gives -180.
  line_offset_min_ = static_cast<int>((line.local_ms - utc_ms) / 60000);
  const size_t port = port_index(line.port);
  Stream &s = stream(line.pid, port);
  // Taken after port_index, which may add a port and so move the entries; no port is added during
  // the rest of the call.
  PortSummary &summary = model_.ports[port];
  TraceItem item{utc_ms - origin_utc_ms, 0, port, ItemKind::kOther, false, "", ""};
  // A frame that stopped is a stall unless what follows it is the device's departure.
  if (s.stalled_frame && line.kind != TraceKind::kGone)
    fault(s, summary, FaultKind::kStall, *s.stalled_frame);
  // A stopped frame is judged once, by the next line of the same process and port. That happens
  // before an open or close ends the exchange, so the stall is charged to the right one.
  s.stalled_frame.reset();
  // A note may come inside an exchange (a file that rotated begins with one); an open or a
  // close cannot.
  const bool new_session = line.kind == TraceKind::kOpen || line.kind == TraceKind::kClose;
  if (new_session && s.state.has_command()) close_unended(s);
  // Set after the exchange was closed, so that it ends at its own last line and not at this open
  // or close.
  if (line.kind != TraceKind::kNote) s.last_at = item.at_ms;
  switch (line.kind) {
    case TraceKind::kTraffic: {
      item.type = unit_type(line.bytes);
      item.from_host = line.from_host;
      // The texts are built only for a timeline, since nothing else here reads them.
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
      // Besides being counted, this fault stays with the stream until its exchange ends and keeps
      // unanswered copies from being reported as the pad's silence.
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

// The item's index on the timeline, or SIZE_MAX without one.
size_t ExchangeBuilder::push_item(const TraceItem &item) {
  // This value is beyond every index, so the range test in fault skips the item.
  if (!timeline_) return SIZE_MAX;
  model_.items.push_back(item);
  return model_.items.size() - 1;
}

// The bytes must not be empty. An ACK or NAK counts only when it stands alone; with more bytes
// behind it, the unit is kOther.
ItemKind ExchangeBuilder::unit_type(const std::vector<uint8_t> &bytes) {
  const bool single = bytes.size() == 1;
  if (single && bytes[0] == pdvkit::link::kACK) return ItemKind::kAck;
  if (single && bytes[0] == pdvkit::link::kNAK) return ItemKind::kNak;
  return pdvkit::link::is_start(bytes[0]) ? ItemKind::kFrame : ItemKind::kOther;
}

size_t ExchangeBuilder::port_index(std::string_view name) {
  // Lines come in runs of one port: the last one's index, without a lookup.
  if (!model_.ports.empty() && model_.ports[last_port_].name == name) return last_port_;
  last_port_ = find_port(name);
  return last_port_;
}

size_t ExchangeBuilder::find_port(std::string_view name) {
  // The map compares string views directly, so no string is built for a lookup.
  const auto found = port_of_.find(name);
  if (found != port_of_.end()) return found->second;
  PortSummary summary;
  summary.name = name;
  model_.ports.push_back(summary);
  port_of_.emplace(name, model_.ports.size() - 1);
  return model_.ports.size() - 1;
}

// Two processes on one port get separate streams but share the port's summary. References into the
// map stay valid when others are added.
Stream &ExchangeBuilder::stream(uint32_t pid, size_t port) {
  const auto key = std::make_pair(pid, port);
  const auto found = streams_.find(key);
  if (found != streams_.end()) return found->second;
  Stream &s = streams_[key];
  s.port = port;
  return s;
}

void ExchangeBuilder::fault(Stream &s, PortSummary &summary, FaultKind kind, size_t item) {
  ++summary.faults[static_cast<size_t>(kind)];
  s.faults.push_back(kind);
  // An item shows its first fault only; later ones still count in the summary and in the exchange.
  if (item < model_.items.size() && !model_.items[item].has_fault) {
    model_.items[item].has_fault = true;
    model_.items[item].fault = kind;
  }
}

void ExchangeBuilder::traffic(const TraceLineView &line, int64_t at, ItemKind type, size_t index,
                              Stream &s, PortSummary &summary) {
  const std::vector<uint8_t> &bytes = line.bytes;
  // The same bytes are a further copy, and not a new command, as long as no answer was taken and
  // the pad has not both ACKed the command and left no answer pending.
  if (line.from_host && type == ItemKind::kFrame && s.state.has_command() &&
      (bytes != s.command_bytes || s.answer_end ||
       (s.ack_at && s.state.answer != AnswerState::kPending))) {
    // Another command, or the same again after the last was done with: the exchange before it
    // had no end line.
    close_unended(s);
    // Closing the exchange cleared the stream, so the time of this line is set again.
    s.last_at = at;
  }
  // The tests below ask what was owed when the unit arrived, so they need the state from before
  // it.
  const ExchangeState before = s.state;
  s.state = next_state(before, line.from_host, type);
  if (line.from_host) {
    if (type == ItemKind::kFrame) {
      // A copy of the command that got nothing back at all before this one.
      if (before.copy == CopyState::kUnanswered && !s.device_gone())
        fault(s, summary, FaultKind::kNoAnswer, s.last_copy_item);
      // Only the first copy gives the exchange its text and start; later ones just add to the
      // attempts.
      if (!before.has_command()) {
        s.command_start = bytes[0];
        s.command = command_text(bytes);
        s.command_bytes = bytes;
        s.start = line.time;
        s.start_ms = at;
        s.start_offset_min = line_offset_min_;
      }
      ++s.attempts;
      if (index != SIZE_MAX) model_.items[index].retry = s.attempts > 1;
      s.last_copy_ms = at;
      s.last_copy_item = index;
    } else if (type == ItemKind::kAck && before.answer == AnswerState::kPending) {
      // An ACK from the host with no answer pending is ignored and sets no time.
      s.answer_end = at;
    } else if (type == ItemKind::kNak) {
      ++summary.naks_sent;
    }
    return;
  }
  switch (type) {
    case ItemKind::kAck:
      if (before.awaiting_ack()) {
        s.ack_at = at;
        s.ack_item = index;
        // Remembered so that an answer sent before the ACK does not pass for one after it: one
        // frame before and one in total means none after.
        s.answers_before_ack = s.answer_attempts;
      }
      break;
    case ItemKind::kNak:
      ++summary.naks_received;
      break;
    case ItemKind::kFrame: {
      ++s.answer_attempts;
      const size_t length = pdvkit::link::frame_length(bytes.data(), bytes.size());
      // A length of 0 marks an incomplete frame. The verdict waits for the next line, which may
      // show that the device has gone.
      if (length == 0) {
        s.stalled_frame = index;
      } else if (before.has_command() && bytes[0] != s.command_start) {
        fault(s, summary, FaultKind::kWrongFraming, index);
      } else if (pdvkit::link::check_character(bytes.data() + 1, length - 2) != bytes[length - 1]) {
        fault(s, summary, FaultKind::kBadCheck, index);
      }
      break;
    }
    default: {
      static constexpr std::string_view kRest = "(the rest of a frame)";
      const bool rest = line.names.size() >= kRest.size() &&
                        line.names.substr(line.names.size() - kRest.size()) == kRest;
      // The remainder of a split frame is no stray, and other bytes are one only while the
      // command's ACK is owed.
      if (!rest && before.awaiting_ack()) fault(s, summary, FaultKind::kStray, index);
      break;
    }
  }
}

// Makes up an end line from what the stream knows, so that unended exchanges pass through the same
// accounting as the others.
void ExchangeBuilder::close_unended(Stream &s) {
  TraceLineView line;
  line.status = kNoEndStatus;
  line.ms = s.last_at - s.start_ms;
  line.time = s.start;
  line_offset_min_ = s.start_offset_min;
  end(line, s.last_at, s, model_.ports[s.port]);
}

void ExchangeBuilder::end(const TraceLineView &line, int64_t at, Stream &s, PortSummary &summary) {
  // A missing answer is otherwise noticed when the next copy goes out; the last copy has none
  // after it, so it is checked here.
  if (s.state.copy == CopyState::kUnanswered && !s.device_gone())
    fault(s, summary, FaultKind::kNoAnswer, s.last_copy_item);
  // The pad took the command and never answered it: it does not know the command, or it waits
  // for the customer.
  if (line.status == "ppNoAnswer" && s.ack_at && !s.answer_after_ack() && !s.device_gone())
    fault(s, summary, FaultKind::kNoAnswerAfterAck, s.ack_item);
  TraceExchange e;
  e.port = s.port;
  e.status = line.status;
  e.ms = line.ms;
  e.command = std::move(s.command);
  const bool command = s.state.has_command();
  e.start = command ? s.start : line.time;
  e.utc_offset_min = command ? s.start_offset_min : line_offset_min_;
  // Without a command the start is reckoned back from the end line: at 5000 with 1200 ms elapsed
  // gives 3800.
  e.start_ms = command ? s.start_ms : at - line.ms;
  e.attempts = s.attempts;
  e.answer_attempts = s.answer_attempts;
  e.faults = std::move(s.faults);
  if (s.ack_at) {
    e.has_ack_ms = true;
    // Counted from the latest copy, not the first: copies at 0 and 3000 with an ACK at 3040 give
    // 40.
    e.ack_ms = *s.ack_at - s.last_copy_ms;
    summary.ack_ms.push_back(e.ack_ms);
  }
  // An answer taken before the pad's ACK gives no answer time, as the difference would be
  // negative.
  if (s.ack_at && s.answer_end && *s.answer_end >= *s.ack_at) {
    e.has_answer_ms = true;
    e.answer_ms = *s.answer_end - *s.ack_at;
    summary.answer_ms.push_back(e.answer_ms);
  }
  ++summary.exchanges;
  ++summary.statuses[e.status];
  // An exchange whose copies were not seen stays out of the counts by attempts.
  if (e.attempts > 0) ++summary.attempts[e.attempts];
  if (e.answer_attempts > 0) ++summary.answer_attempts[e.answer_attempts];
  model_.exchanges.push_back(std::move(e));
  // Comes last, because the stream's fields are read up to here; it keeps only the port, and the
  // next exchange starts clean.
  s.reset();
}

}  // namespace pdvkit_cli
