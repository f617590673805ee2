// Trace files read back as exchanges, faults and the units of the timeline.
#include "trace_view/trace_model.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>

#include "common/trace_lines.h"
#include "trace_view/exchange_builder.h"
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

// Where a readable line is, and when, for a trace whose lines are not in time order.
struct Placed {
  int64_t local_ms;
  int64_t utc_ms;
  uint32_t file;
  size_t begin, length;  // in its file's text, without the line end
};

// Room for the exchanges of `texts` ahead, so that thousands are not moved as the list grows.
// A command's copy and its end line take 150 bytes at the least, its ACK, answer and their ACK
// 250 more: the room is for the exchanges of 256 bytes, and a trace of shorter ones grows it.
// Room that is never filled costs address space, not memory.
void reserve_exchanges(const std::vector<std::string> &texts, TraceModel *model) {
  constexpr size_t kBytesPerExchange = 256;
  size_t bytes = 0;
  for (const std::string &text : texts) bytes += text.size();
  model->exchanges.reserve(bytes / kBytesPerExchange);
}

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
  TraceLineView parsed;  // read again and again, its bytes' room kept
  const auto line_at = [&](uint32_t file, size_t begin, size_t length) {
    return std::string_view(texts[file]).substr(begin, length);
  };
  // Each line's time in UTC, by the offset of its process's session. Before its first open that
  // gives one, a process's lines are in the offset of that open; until it is found, in UTC.
  std::map<uint32_t, int> first;  // each process's first offset, once found
  bool first_found = false;
  // Each process's offset so far; none for a process read in UTC for want of one.
  std::map<uint32_t, std::optional<int>> offset;
  bool offset_unknown = false;  // a process read in UTC turned out to have another offset
  const auto utc_of = [&](const TraceLineView &l) {
    auto found = offset.find(l.pid);
    const bool first_line = found == offset.end();
    if (first_line) found = offset.emplace(l.pid, std::nullopt).first;
    if (l.kind == TraceKind::kOpen && l.has_utc_offset) {
      if (!first_line && !found->second && l.utc_offset_min != 0) offset_unknown = true;
      found->second = l.utc_offset_min;
    }
    return l.local_ms - found->second.value_or(0) * int64_t{60000};
  };
  const auto restart = [&] {
    offset.clear();
    for (const auto &entry : first) offset.emplace(entry.first, entry.second);
  };

  // A trace is nearly always in time order already, and each process's first line its open:
  // then each line is read once, as it comes. When a process's lines come before its open, they
  // are read again with its offset.
  for (int pass = 0; pass < 2; ++pass) {
    TraceModel model;
    model.files = files;
    reserve_exchanges(texts, &model);
    ExchangeBuilder builder(&model, timeline);
    bool in_order = true, at_first = true;
    int64_t origin = 0, last = 0;
    for_each_line(texts, [&](uint32_t f, size_t begin, size_t length, size_t number) {
      if (!pdvkit_tools::parse_trace_line(line_at(f, begin, length), &parsed)) {
        model.unreadable.push_back({files[f], number});
        return true;
      }
      const int64_t utc = utc_of(parsed);
      if (at_first) {
        origin = last = utc;
        model.origin_local_ms = parsed.local_ms;
        at_first = false;
      }
      in_order = utc >= last && !offset_unknown;
      last = utc;
      if (in_order) builder.add(parsed, utc, origin);
      return in_order;
    });
    if (in_order) {
      builder.finish();
      return model;
    }
    if (!offset_unknown) break;
    first = first_offsets(texts);
    first_found = true;
    offset_unknown = false;
    restart();
  }

  // Lines out of order (files merged, a clock set back): placed in time by small records, then
  // read again in that order, so that the parsed lines are never all held at once.
  TraceModel model;
  model.files = files;
  if (!first_found) first = first_offsets(texts);
  restart();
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
  ExchangeBuilder builder(&model, timeline);
  for (const Placed &p : placed) {
    pdvkit_tools::parse_trace_line(line_at(p.file, p.begin, p.length), &parsed);
    builder.add(parsed, p.utc_ms, origin);
  }
  builder.finish();
  return model;
}

}  // namespace pdvkit_cli
