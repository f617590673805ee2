// A line trace read back as the pad's side of a conversation: for each command packet the host
// sent, what the pad did next, with the times, so that pinpad-sim can play it again.
#ifndef PDVKIT_TOOLS_PINPAD_SIM_REPLAY_TRACE_H_
#define PDVKIT_TOOLS_PINPAD_SIM_REPLAY_TRACE_H_

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace pdvkit_tools {

using Bytes = std::vector<uint8_t>;

// The longest unit a replay sends at once: a longer recorded one is cut to it (the library's trace
// holds at most 1024 bytes a line).
constexpr size_t kMaxReplayUnit = 4096;
// The longest pause a replay plays, before --speed divides it: a pause recorded longer, such as
// between lines written days apart, is played as this long.
constexpr int64_t kMaxReplayDelayMs = int64_t{60} * 1000;

// One event after a command: a unit the pad sent, or one the host sent (its ACK or NAK).
struct ReplayStep {
  bool from_pad = true;
  Bytes bytes;
  int64_t delay_ms = 0;  // since the event before it in the trace, 0 to kMaxReplayDelayMs
};

// What followed one copy of a command, up to the next command packet of the same process and port.
using ReplayResponse = std::vector<ReplayStep>;

// A command packet as a trace recorded it: the masking rule of its session, and its bytes masked
// under that rule.
struct ReplayKey {
  unsigned rule;
  Bytes packet;
  bool operator<(const ReplayKey &other) const {
    return rule != other.rule ? rule < other.rule : packet < other.packet;
  }
};

struct ReplayScript {
  // By the command packet as the trace holds it (replay_key); each copy of the command in the
  // trace in turn.
  std::map<ReplayKey, std::vector<ReplayResponse>> responses;
  size_t lines_read = 0;  // traffic lines taken from the file

  // The recorded command that a live `packet` is: masked under each rule the trace was written
  // under, the first (by rule) that the trace holds; null when none is.
  const ReplayKey *find(const Bytes &packet) const;
};

// The key of a command packet: its bytes with card data masked under `rule`, as a trace written
// under that rule masks them, so that a live command matches what a masked trace recorded.
ReplayKey replay_key(const Bytes &packet, unsigned rule);

// The masking rule that a trace line's note names ("card data masked under rule 3"), or 0 when
// the line is no such note. A session without the note was written under the first rule.
unsigned masking_rule_of_note(const std::string &line);

// Reads trace text (the lines of a PDVKIT_TRACE file or of pinpad-sim --trace; other lines are
// skipped). Lines of
// different processes or ports are separate conversations; each conversation's commands are
// keyed under the masking rule of the last note of its process and port before them.
ReplayScript parse_replay_trace(const std::string &text);

}  // namespace pdvkit_tools

#endif  // PDVKIT_TOOLS_PINPAD_SIM_REPLAY_TRACE_H_
