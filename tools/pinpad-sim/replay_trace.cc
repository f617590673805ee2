// A line trace read back as the pad's side of a conversation.
#include "pinpad-sim/replay_trace.h"

#include <sstream>

#include "common/options.h"
#include "link/frame.h"
#include "trace/card_mask.h"

namespace pdvkit_tools {
namespace {

constexpr char kHostToPad[] = "  host > pad  ";
constexpr char kPadToHost[] = "  pad > host  ";
constexpr char kRuleNote[] = "  note  card data masked under rule ";

// "YYYY-MM-DD hh:mm:ss.mmm" as milliseconds on a day count of its own (only differences count).
bool parse_time(const std::string &line, int64_t *ms) {
  if (line.size() < 23) return false;
  int64_t v[7];
  const size_t at[7] = {0, 5, 8, 11, 14, 17, 20};
  const size_t width[7] = {4, 2, 2, 2, 2, 2, 3};
  for (size_t f = 0; f < 7; ++f) {
    v[f] = 0;
    for (size_t i = 0; i < width[f]; ++i) {
      const char c = line[at[f] + i];
      if (c < '0' || c > '9') return false;
      v[f] = v[f] * 10 + (c - '0');
    }
  }
  // Days from the civil date, so that a trace that runs past midnight or a month's end keeps
  // its order.
  const int64_t y = v[1] <= 2 ? v[0] - 1 : v[0];
  const int64_t era = y / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (v[1] + (v[1] > 2 ? -3 : 9)) + 2) / 5 + v[2] - 1;
  const int64_t days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
  *ms = ((days * 24 + v[3]) * 60 + v[4]) * 60000 + v[5] * 1000 + v[6];
  return true;
}

// The hex column that starts at `at`: pairs of digits with single blanks, up to two blanks.
bool parse_hex(const std::string &line, size_t at, Bytes *bytes) {
  while (at + 1 < line.size()) {
    const int high = hex_digit_value(line[at]), low = hex_digit_value(line[at + 1]);
    if (high < 0 || low < 0) return false;
    bytes->push_back(static_cast<uint8_t>(high * 16 + low));
    at += 2;
    if (at >= line.size() || line[at] != ' ') break;
    if (at + 1 < line.size() && line[at + 1] == ' ') break;  // the names follow
    ++at;
  }
  return !bytes->empty();
}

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
  const size_t at = line.find(kRuleNote, 23);
  if (at == std::string::npos) return 0;
  unsigned rule = 0;
  size_t i = at + sizeof kRuleNote - 1;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && rule < 1000; ++i) {
    rule = rule * 10 + static_cast<unsigned>(line[i] - '0');
  }
  return i == line.size() ? rule : 0;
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
  std::map<std::string, Conversation> conversations;  // by the "pid N  PORT" of the line
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    int64_t ms = 0;
    if (!parse_time(line, &ms)) continue;
    const unsigned rule = masking_rule_of_note(line);
    if (rule != 0) {
      // The note starts a session of this process and port.
      const size_t head_end = line.find(kRuleNote, 23);
      conversations[line.substr(23, head_end - 23)].rule = rule;
      continue;
    }
    size_t marker = line.find(kHostToPad, 23);
    const bool from_pad = marker == std::string::npos;
    if (from_pad) marker = line.find(kPadToHost, 23);
    if (marker == std::string::npos) continue;
    Bytes bytes;
    if (!parse_hex(line, marker + sizeof kHostToPad - 1, &bytes)) continue;
    ++script.lines_read;

    Conversation &c = conversations[line.substr(23, marker - 23)];
    const int64_t delay = c.have_last ? ms - c.last_ms : 0;
    c.last_ms = ms;
    c.have_last = true;
    if (!from_pad && is_command_packet(bytes)) {
      c.key = replay_key(bytes, c.rule);
      std::vector<ReplayResponse> &copies = script.responses[c.key];
      c.copy = copies.size();
      copies.emplace_back();
      c.have_command = true;
      continue;
    }
    if (!c.have_command) continue;  // before the first command
    script.responses[c.key][c.copy].push_back(ReplayStep{from_pad, bytes, delay < 0 ? 0 : delay});
  }
  return script;
}

}  // namespace pdvkit_tools
