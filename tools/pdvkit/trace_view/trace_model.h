// Trace files read back as what a support engineer asks of them: the exchanges of each port, how
// many attempts they took, the NAKs, the faults, the waits, the opens; and the units on the line
// for the timeline.
#ifndef PDVKIT_TOOLS_PDVKIT_TRACE_VIEW_TRACE_MODEL_H_
#define PDVKIT_TOOLS_PDVKIT_TRACE_VIEW_TRACE_MODEL_H_

#include <stdint.h>

#include <array>
#include <map>
#include <string>
#include <vector>

namespace pdvkit_cli {

// What a unit or an exchange shows went wrong.
enum class FaultKind {
  kBadCheck,          // an answer whose check character is wrong
  kWrongFraming,      // an answer in the other framing than the command's
  kStray,             // bytes where the ACK should be
  kNoAnswer,          // a copy of the command that got nothing back at all
  kNoAnswerAfterAck,  // a command the pad ACKed and never answered (ppNoAnswer)
  kStall,             // a frame that stopped before its end
  kGone,              // the device reported that it went away
};
constexpr size_t kFaultKindCount = 7;
// Every kind, in the order the summary gives them.
extern const FaultKind kFaultKinds[kFaultKindCount];
// The kind's name in the summary, the JSON and the page: "no_answer_after_ack".
const char *fault_name(FaultKind kind);

// What a line of the timeline is; the value is its letter in the page's data (page.js).
enum class ItemKind : char {
  kFrame = 'f',
  kAck = 'a',
  kNak = 'n',
  kOther = 'o',  // other bytes
  kGone = 'g',
  kOpen = 'O',
  kOpenFailed = 'F',
  kClose = 'C',
};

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
  ItemKind type;
  bool from_host;
  std::string text;  // the names column, or what the line says
  std::string hex;
  bool has_fault = false;
  FaultKind fault = FaultKind::kBadCheck;  // the fault this unit shows, with has_fault
  bool retry = false;                      // a second or later copy of a command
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
  std::vector<FaultKind> faults;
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
  std::array<int, kFaultKindCount> faults{};  // by FaultKind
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
