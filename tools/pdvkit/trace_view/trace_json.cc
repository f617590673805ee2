// The JSON document of `pdvkit trace --json`.
#include <stdio.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "command.h"
#include "common/trace_lines.h"
#include "trace_view/trace_html.h"

namespace pdvkit_cli {
namespace {

// Writes the model as one JSON document: first the files, the unreadable lines and the ports, then
// the exchanges, one to a line. It all goes into one buffer, which write_trace_json hands to
// `write` and empties whenever it is large enough, so a piece need not be valid JSON by itself and
// the receiver must join them in order. The helpers for the few ports return strings; those for
// the many exchanges append to the buffer, which spares a string for each value. In the object
// helpers a size of 1 means that only the brace is there, so no comma is due.
std::string counts_json(const std::map<std::string, int> &counts) {
  std::string out = "{";
  for (const auto &entry : counts) {
    out += (out.size() > 1 ? ", " : "") + json_string(entry.first, true) + ": " +
           std::to_string(entry.second);
  }
  return out + "}";
}

// JSON keys must be strings, so the numbers are quoted: {1: 7, 3: 2} gives {"1": 7, "3": 2}.
// Counts that did not occur are left out, not written as 0.
std::string histogram_json(const std::map<int, int> &counts) {
  std::string out = "{";
  for (const auto &entry : counts) {
    out += (out.size() > 1 ? ", \"" : "\"") + std::to_string(entry.first) +
           "\": " + std::to_string(entry.second);
  }
  return out + "}";
}

// Values 5, 1, 9, 3, 7 give {"median": 5, "p90": 9, "max": 9}. spread_of sorts a copy, so the
// model's list keeps its order.
std::string spread_json(const std::vector<int64_t> &values) {
  const Spread s = spread_of(values);
  return "{\"median\": " + std::to_string(s.median) + ", \"p90\": " + std::to_string(s.p90) +
         ", \"max\": " + std::to_string(s.max) + "}";
}

// The number's digits appended to *out.
void append_number(std::string *out, int64_t value) {
  // The longest int64_t takes 20 characters with its sign, so to_chars always has room. It writes
  // no terminating zero; the length comes from the end pointer.
  char digits[24];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  out->append(digits, static_cast<size_t>(end.ptr - digits));
}

// A trace's local time ("2026-12-24 10:00:01.100") with its UTC offset as ISO 8601, as a JSON
// string: "2026-12-24T10:00:01.100-03:00".
void append_iso_time(std::string *out, const std::string &local, int offset_min) {
  // Six characters are used, with no terminating zero. The sign is set apart, so that hours and
  // minutes both come from the positive amount: -210 gives 210, then 3 and 30, and so "-03:30".
  char offset[8];
  const int minutes = offset_min < 0 ? -offset_min : offset_min;
  // The remainder keeps the hours to two digits, so that each character below is a digit.
  const int hours = minutes / 60 % 100;
  offset[0] = offset_min < 0 ? '-' : '+';
  offset[1] = static_cast<char>('0' + hours / 10);
  offset[2] = static_cast<char>('0' + hours % 10);
  offset[3] = ':';
  offset[4] = static_cast<char>('0' + minutes % 60 / 10);
  offset[5] = static_cast<char>('0' + minutes % 10);
  char buffer[48];  // a trace's time is 23 characters
  std::string longer;
  char *text = buffer;
  // A longer text gets room of its own in `longer`, which is declared outside this block because
  // `text` points into it until the end.
  if (local.size() + 6 > sizeof buffer) {
    longer.resize(local.size() + 6);
    text = &longer[0];
  }
  local.copy(text, local.size());
  // Place 10 is the one just after the date. The size is tested first, as a shorter text leaves
  // that place of the buffer unset.
  if (local.size() > 10 && text[10] == ' ') text[10] = 'T';
  std::copy(offset, offset + 6, text + local.size());
  append_json_string(out, std::string_view(text, local.size() + 6));
}

// The status as a number and a name, as `pdvkit pinpad --json` gives them; an exchange that no
// end line closed has no number.
void append_status(std::string *out, const std::string &name) {
  uint16_t value = 0;
  *out += "\"status\": ";
  // `value` holds a number only when the name is a known one, so it is not read otherwise.
  if (pdvkit_tools::status_value(name, &value)) {
    append_number(out, value);
  } else {
    *out += "null";
  }
  *out += ", \"status_name\": ";
  append_json_string(out, name, true);
}

}  // namespace

void write_trace_json(const TraceModel &model,
                      const std::function<void(const std::string &piece)> &write) {
  // The exchanges go out in pieces of some 64 KB, each made in the room of the one before.
  constexpr size_t kPiece = 65536;
  std::string out;
  // The size is looked at only after a whole exchange, so the buffer passes kPiece by up to one
  // exchange; the extra room takes that without growing. The part before the exchanges is not
  // split, however long it is.
  out.reserve(kPiece + 4096);
  out += "{\"format\": " + std::to_string(kTraceJsonFormat) + ", \"files\": [";
  for (size_t i = 0; i < model.files.size(); ++i) {
    out += (i > 0 ? ", " : "") + json_string(model.files[i], true);
  }
  out +=
      "], \"unreadable_lines\": " + std::to_string(model.unreadable.size()) + ", \"unreadable\": [";
  // Every unreadable line is listed here, where the text summary stops at 20.
  for (size_t i = 0; i < model.unreadable.size(); ++i) {
    out += std::string(i > 0 ? ", " : "") +
           "{\"file\": " + json_string(model.unreadable[i].file, true) +
           ", \"line\": " + std::to_string(model.unreadable[i].line) + "}";
  }
  out += "],\n \"ports\": [";
  for (size_t i = 0; i < model.ports.size(); ++i) {
    const PortSummary &p = model.ports[i];
    std::string faults = "{";
    for (const FaultKind kind : kFaultKinds) {
      faults += (faults.size() > 1 ? ", \"" : "\"") + std::string(fault_name(kind)) +
                "\": " + std::to_string(p.faults[static_cast<size_t>(kind)]);
    }
    faults += "}";
    out += std::string(i > 0 ? ",\n  " : "") + "{\"port\": " + json_string(p.name, true) +
           ", \"exchanges\": " + std::to_string(p.exchanges) +
           ", \"statuses\": " + counts_json(p.statuses) +
           ", \"attempts\": " + histogram_json(p.attempts) +
           ", \"answer_attempts\": " + histogram_json(p.answer_attempts) +
           ", \"opens\": " + std::to_string(p.opens) +
           ", \"failed_opens\": " + counts_json(p.failed_opens) +
           ", \"naks_received\": " + std::to_string(p.naks_received) +
           ", \"naks_sent\": " + std::to_string(p.naks_sent) + ", \"faults\": " + faults +
           ", \"ack_ms\": " + spread_json(p.ack_ms) +
           ", \"answer_ms\": " + spread_json(p.answer_ms) + "}";
  }
  out += "],\n \"exchanges\": [";
  // Each port's name is escaped once: a trace has thousands of exchanges.
  std::vector<std::string> port_names;
  // In the order of model.ports, so that e.port is the index here as well.
  for (const PortSummary &p : model.ports) port_names.push_back(json_string(p.name, true));
  for (size_t i = 0; i < model.exchanges.size(); ++i) {
    const TraceExchange &e = model.exchanges[i];
    // The comma depends on i and not on the buffer, which is empty after a piece has gone out
    // though exchanges came before.
    out += i > 0 ? ",\n  {\"port\": " : "{\"port\": ";
    out += port_names[e.port];
    out += ", \"start\": ";
    append_iso_time(&out, e.start, e.utc_offset_min);
    out += ", \"command\": ";
    append_json_string(&out, e.command);
    out += ", ";
    append_status(&out, e.status);
    out += ", \"ms\": ";
    append_number(&out, e.ms);
    out += ", \"attempts\": ";
    append_number(&out, e.attempts);
    out += ", \"faults\": [";
    for (size_t f = 0; f < e.faults.size(); ++f) {
      out += f > 0 ? ", \"" : "\"";
      out += fault_name(e.faults[f]);
      out += '"';
    }
    out += "]}";
    // Tested between exchanges: 65500 bytes and an exchange of 200 go out as one piece of 65700.
    if (out.size() >= kPiece) {
      write(out);
      out.clear();
    }
  }
  out += "]}\n";
  // The last piece always goes out, whatever its size, as it holds at least the closing brackets.
  write(out);
}

}  // namespace pdvkit_cli
