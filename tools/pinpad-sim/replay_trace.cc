// A line trace read back as the pad's side of a conversation.
#include "pinpad-sim/replay_trace.h"

#include <sstream>

#include "common/trace_lines.h"
#include "link/frame.h"
#include "trace/card_mask.h"

namespace pdvkit_tools {
namespace {

bool is_command_packet(const Bytes &bytes) {
  return !bytes.empty() && pdvkit::link::is_start(bytes[0]);
}

struct Conversation {
  unsigned rule = pdvkit::trace::kFirstMaskRule;
  int64_t last_ms = 0;
  bool have_last = false;
  // The copy being filled: an index, since other conversations add copies of the same command.
  bool have_command = false;
  ReplayKey key{pdvkit::trace::kFirstMaskRule, {}};
  size_t copy = 0;
};

}  // namespace

ReplayKey replay_key(const Bytes &packet, unsigned rule) {
  ReplayKey key{rule, packet};
  pdvkit::trace::mask_card_data(key.packet.data(), key.packet.size(), rule);
  return key;
}

unsigned masking_rule_of_note(const std::string &line) {
  TraceLine parsed;
  return parse_trace_line(line, &parsed) ? masking_rule_of(parsed) : 0;
}

const ReplayKey *ReplayScript::find(const Bytes &packet) const {
  unsigned last_rule = 0;
  for (const auto &entry : responses) {
    if (entry.first.rule == last_rule) continue;
    last_rule = entry.first.rule;
    const auto found = responses.find(replay_key(packet, last_rule));
    if (found != responses.end()) return &found->first;
  }
  return nullptr;
}

ReplayScript parse_replay_trace(const std::string &text) {
  ReplayScript script;
  std::map<std::string, Conversation> conversations;  // by the pid and port of the line
  std::istringstream in(text);
  std::string line;
  TraceLine parsed;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!parse_trace_line(line, &parsed)) continue;
    Conversation &c = conversations[std::to_string(parsed.pid) + "  " + parsed.port];
    const unsigned rule = masking_rule_of(parsed);
    if (rule != 0) {
      c.rule = rule;  // the note starts a session of this process and port
      continue;
    }
    if (parsed.kind != TraceKind::kTraffic) continue;
    ++script.lines_read;
    Bytes &bytes = parsed.bytes;
    if (bytes.size() > kMaxReplayUnit) bytes.resize(kMaxReplayUnit);
    const int64_t ms = parsed.local_ms;
    // Pauses further apart than the longest a replay plays are played as that longest.
    int64_t delay = c.have_last ? ms - c.last_ms : 0;
    if (delay < 0) delay = 0;
    if (delay > kMaxReplayDelayMs) delay = kMaxReplayDelayMs;
    c.last_ms = ms;
    c.have_last = true;
    if (parsed.from_host && is_command_packet(bytes)) {
      c.key = replay_key(bytes, c.rule);
      std::vector<ReplayResponse> &copies = script.responses[c.key];
      c.copy = copies.size();
      copies.emplace_back();
      c.have_command = true;
      continue;
    }
    if (!c.have_command) continue;  // before the first command
    script.responses[c.key][c.copy].push_back(ReplayStep{!parsed.from_host, bytes, delay});
  }
  return script;
}

}  // namespace pdvkit_tools
