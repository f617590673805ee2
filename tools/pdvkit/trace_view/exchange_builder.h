// What each line of a trace does to its exchange: the copies of the command, the pad's ACK, the
// answer and the faults they show, read in time order into a TraceModel.
#ifndef PDVKIT_TOOLS_PDVKIT_TRACE_VIEW_EXCHANGE_BUILDER_H_
#define PDVKIT_TOOLS_PDVKIT_TRACE_VIEW_EXCHANGE_BUILDER_H_

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/trace_lines.h"
#include "trace_view/trace_model.h"

namespace pdvkit_cli {

// Where a command's latest copy is: the pad owes it an ACK or a NAK until it gives one.
enum class CopyState {
  kNone,               // no copy of a command since the last exchange ended
  kUnanswered,         // a copy is out and nothing at all has come back for it
  kAnsweredOtherwise,  // bytes came back for it, but not the ACK or the NAK it waits for
  kAcked,              // the pad ACKed it
  kNaked,              // the pad NAKed it: another copy is due
};

// Where the pad's latest answer frame is: the host owes it an ACK or a NAK until it gives one.
enum class AnswerState {
  kNone,     // no answer frame since the last exchange ended
  kPending,  // the pad sent one and the host has not answered it
  kTaken,    // the host ACKed it
  kRefused,  // the host NAKed it: the pad sends it again
};

// An exchange's state on the line: its command's latest copy and the pad's latest answer.
struct ExchangeState {
  CopyState copy = CopyState::kNone;
  AnswerState answer = AnswerState::kNone;

  bool has_command() const { return copy != CopyState::kNone; }
  bool awaiting_ack() const {
    return copy == CopyState::kUnanswered || copy == CopyState::kAnsweredOtherwise;
  }
};

// The state after a unit of `kind` sent by the host (`from_host`) or by the pad. Every change of
// an exchange's state is made here; an exchange begins at ExchangeState().
ExchangeState next_state(ExchangeState state, bool from_host, ItemKind kind);

// What one process's session on one port has said since its last exchange ended.
struct Stream {
  // The command: its first copy's bytes, text and time.
  size_t port = 0;
  std::string command;
  std::string_view start;  // in the trace's text, which outlives the build
  int64_t start_ms = 0;
  std::vector<uint8_t> command_bytes;
  ExchangeState state;
  // The copies sent, the pad's ACK and its answer.
  int64_t last_copy_ms = 0;
  size_t last_copy_item = 0;
  std::optional<int64_t> ack_at;  // the pad's ACK of a copy, when one came
  size_t ack_item = 0;
  int answers_before_ack = 0;           // the answer frames that came before that ACK
  std::optional<int64_t> answer_end;    // the host's ACK of an answer, when one came
  int64_t last_at = 0;                  // the time of its last line
  std::optional<size_t> stalled_frame;  // a frame that stopped: a stall unless the device went
  std::vector<FaultKind> faults;
  int start_offset_min = 0;  // the UTC offset of `start`
  int attempts = 0;
  int answer_attempts = 0;
  uint8_t command_start = 0;

  // The device went during this exchange: copies that got nothing back were not the pad's
  // silence.
  bool device_gone() const;
  // An answer frame came after the pad's ACK.
  bool answer_after_ack() const { return ack_at && answer_attempts > answers_before_ack; }

  void reset() {
    const size_t keep = port;
    *this = Stream();
    port = keep;
  }
};

class ExchangeBuilder {
 public:
  // With `timeline`, each unit and event goes into the model's items too.
  ExchangeBuilder(TraceModel *model, bool timeline);
  // Exchanges that no end line closed (a trace of the pad's side, a file that stops) end with the
  // input, with the status "none".
  void finish();
  // Reads one line, at `utc_ms`; the timeline's 0 is at `origin_utc_ms`.
  void add(const pdvkit_tools::TraceLineView &line, int64_t utc_ms, int64_t origin_utc_ms);

 private:
  // The item's index on the timeline, or SIZE_MAX without one.
  size_t push_item(const TraceItem &item);
  static ItemKind unit_type(const std::vector<uint8_t> &bytes);
  size_t port_index(std::string_view name);
  size_t find_port(std::string_view name);
  Stream &stream(uint32_t pid, size_t port);
  void fault(Stream &s, PortSummary &summary, FaultKind kind, size_t item);
  void traffic(const pdvkit_tools::TraceLineView &line, int64_t at, ItemKind type, size_t index,
               Stream &s, PortSummary &summary);
  void close_unended(Stream &s);
  void end(const pdvkit_tools::TraceLineView &line, int64_t at, Stream &s, PortSummary &summary);

  TraceModel &model_;
  const bool timeline_;
  size_t last_port_ = 0;
  int line_offset_min_ = 0;  // the UTC offset of the line being read
  std::map<std::string, size_t, std::less<>> port_of_;
  std::map<std::pair<uint32_t, size_t>, Stream> streams_;  // by pid and port
};

}  // namespace pdvkit_cli

#endif  // PDVKIT_TOOLS_PDVKIT_TRACE_VIEW_EXCHANGE_BUILDER_H_
