// Trace files read back as what a support engineer asks of them: the exchanges of each port, how
// many attempts they took, the NAKs, the faults, the waits, the opens; and the units on the line
// for the timeline.
#ifndef PDVKIT_TOOLS_PDVKIT_TRACE_VIEW_TRACE_MODEL_H_
#define PDVKIT_TOOLS_PDVKIT_TRACE_VIEW_TRACE_MODEL_H_

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace pdvkit_cli {

// The fault kinds, by their names in the JSON, in the order the summary gives them.
extern const char *const kFaultKinds[7];

// The status of an exchange that no end line closed, as in a trace of the pad's side.
constexpr char kNoEndStatus[] = "none";
// True for a status that tells the exchange failed: any but ppOk and kNoEndStatus.
bool is_failure(const std::string &status);

struct Unreadable {
  std::string file;
  size_t line;
};

// A line of a trace on the timeline.
struct TraceItem {
  int64_t at_ms;  // since the first line of the trace, in UTC
  int64_t duration_ms;
  size_t port;  // index in TraceModel::ports
  // 'f' a frame, 'a' ACK, 'n' NAK, 'o' other bytes, 'g' gone, 'O' open, 'F' failed open, 'C' close
  char type;
  bool from_host;
  std::string text;  // the names column, or what the line says
  std::string hex;
  std::string fault;   // a fault kind that this unit shows, or empty
  bool retry = false;  // a second or later copy of a command
};

struct TraceExchange {
  size_t port;
  std::string start;   // local time as written
  int utc_offset_min;  // its UTC offset, as its session gave it (none: 0, UTC)
  int64_t start_ms;    // on the timeline's clock
  int64_t ms;
  std::string command;
  std::string status;
  int attempts = 0;
  int answer_attempts = 0;
  std::vector<std::string> faults;
  bool has_ack_ms = false, has_answer_ms = false;
  int64_t ack_ms = 0, answer_ms = 0;
};

struct PortSummary {
  std::string name;
  int exchanges = 0;
  std::map<std::string, int> statuses;
  std::map<int, int> attempts, answer_attempts;
  int opens = 0;
  std::map<std::string, int> failed_opens;
  int naks_received = 0, naks_sent = 0;
  std::map<std::string, int> faults;  // every kind of kFaultKinds, 0 when none
  std::vector<int64_t> ack_ms, answer_ms;
};

struct TraceModel {
  std::vector<std::string> files;
  std::vector<Unreadable> unreadable;
  std::vector<PortSummary> ports;
  std::vector<TraceExchange> exchanges;  // in time order
  std::vector<TraceItem> items;          // in time order
  int64_t origin_local_ms = 0;           // the local time of the timeline's 0
};

// The median, 90th percentile and maximum (nearest rank) of `values`; all 0 when it is empty.
struct Spread {
  int64_t median = 0, p90 = 0, max = 0;
};
Spread spread_of(std::vector<int64_t> values);

// The files to read for the paths given: each with its rotated FILE.1 ahead of it when it exists
// and is not given itself.
std::vector<std::string> trace_files_for(const std::vector<std::string> &paths);

// Reads `texts` (the contents of `files`, in order) into a model: lines merged in time order by
// each session's UTC offset; lines that are not trace lines counted by file and line number.
// The items of the timeline are made only with `timeline` (the page needs them; the summary and
// the JSON do not).
TraceModel build_trace_model(const std::vector<std::string> &files,
                             const std::vector<std::string> &texts, bool timeline = true);

}  // namespace pdvkit_cli

#endif  // PDVKIT_TOOLS_PDVKIT_TRACE_VIEW_TRACE_MODEL_H_
