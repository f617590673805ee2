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

// One event after a command: a unit the pad sent, or one the host sent (its ACK or NAK).
struct ReplayStep {
  bool from_pad = true;
  Bytes bytes;
  int64_t delay_ms = 0;  // since the event before it in the trace
};

// What followed one copy of a command, up to the next command packet of the same process and port.
using ReplayResponse = std::vector<ReplayStep>;

struct ReplayScript {
  // By the command packet as the trace holds it, masked (replay_key); each copy of the command
  // in the trace in turn.
  std::map<Bytes, std::vector<ReplayResponse>> responses;
  size_t lines_read = 0;  // traffic lines taken from the file
};

// The key of a command packet: its bytes with card data masked as the trace masks them, so that a
// live command matches what a masked trace recorded.
Bytes replay_key(const Bytes &packet);

// Reads trace text (the lines of a PDVKIT_TRACE file; other lines are skipped). Lines of
// different processes or ports are separate conversations.
ReplayScript parse_replay_trace(const std::string &text);

}  // namespace pdvkit_tools

#endif  // PDVKIT_TOOLS_PINPAD_SIM_REPLAY_TRACE_H_
