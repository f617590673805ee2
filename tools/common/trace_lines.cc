// The lines of a line trace read back.
#include "common/trace_lines.h"

#include <string.h>

#include <functional>
#include <map>
#include <string_view>
#include <utility>

#include "base/char_class.h"
#include "link/status_names.h"

namespace pdvkit_tools {
namespace {

// Reads a trace line from left to right: the fixed-width time, the pid, then the earliest marker,
// which separates the port label from the body and picks the reader for that body. The readers
// return false at the first mismatch and may leave fields half filled, so *out means something
// only after true. masking_rule_of works on a line already parsed. The only shared data are
// constant tables.
constexpr size_t kTimeLength = 23;  // "YYYY-MM-DD hh:mm:ss.mmm"

struct Marker {
  std::string_view text;
  TraceKind kind;
  bool ends_line;  // the kind is the whole rest of the line
  bool from_host;
};

// The blanks are part of each marker, as columns are two blanks apart. An "open" line starts as
// kOpen, and read_open changes it to kOpenFailed when the port did not open.
const Marker kMarkers[] = {
    {"  host > pad  ", TraceKind::kTraffic, false, true},
    {"  pad > host  ", TraceKind::kTraffic, false, false},
    {"  end  ", TraceKind::kEnd, false, false},
    {"  note  ", TraceKind::kNote, false, false},
    {"  open  ", TraceKind::kOpen, false, false},
    {"  close", TraceKind::kClose, true, false},
    {"  gone", TraceKind::kGone, true, false},
};

// Where the first two blanks in a row are in `text` from `from`, or npos. The fields of a line are
// two blanks apart and a few characters long: a plain walk finds them sooner than a search.
size_t find_gap(std::string_view text, size_t from) {
  for (size_t i = from; i + 1 < text.size(); ++i) {
    if (text[i] == ' ' && text[i + 1] == ' ') return i;
  }
  return std::string_view::npos;
}

// The `width` digits at `at` (1 to 18 of them, so that no value overflows).
bool read_digits(std::string_view text, size_t at, size_t width, int64_t *value) {
  if (width == 0 || width > 18 || at > text.size() || width > text.size() - at) return false;
  int64_t v = 0;
  for (size_t i = at; i < at + width; ++i) {
    if (!pdvkit::is_digit(text[i])) return false;
    v = v * 10 + (text[i] - '0');
  }
  *value = v;
  return true;
}

// A whole number of 1 to 18 digits that is all of `text`.
bool read_number(std::string_view text, int64_t *value) {
  return read_digits(text, 0, text.size(), value);
}

// The hex column at `at`: pairs of digits one blank apart, ended by two blanks. Sets *end to the
// start of the names.
bool read_hex(std::string_view line, size_t at, std::vector<uint8_t> *bytes, size_t *end) {
  for (;;) {
    if (at + 2 > line.size()) return false;
    const int high = pdvkit::hex_digit_value(line[at]), low = pdvkit::hex_digit_value(line[at + 1]);
    if (high < 0 || low < 0) return false;
    bytes->push_back(static_cast<uint8_t>(high * 16 + low));
    at += 2;
    if (at + 1 < line.size() && line[at] == ' ' && line[at + 1] == ' ') {
      *end = at + 2;
      return true;
    }
    if (at >= line.size() || line[at] != ' ') return false;
    ++at;
  }
}

// An end line's status is one of the library's names, and nothing else: a token that is not one
// (control bytes included) makes the line unreadable, so that no tool ever prints it.
bool read_end(std::string_view rest, TraceLineView *out) {
  const size_t gap = find_gap(rest, 0);
  if (gap == std::string::npos || gap == 0 || rest.size() < gap + 5) return false;
  if (rest.compare(rest.size() - 3, 3, " ms") != 0) return false;
  out->status = rest.substr(0, gap);
  return status_value(out->status, &out->status_value) &&
         read_number(rest.substr(gap + 2, rest.size() - 3 - gap - 2), &out->ms);
}

bool is_reason(std::string_view word) {
  if (word.empty()) return false;
  for (const char c : word) {
    if (!(pdvkit::is_upper(c) || pdvkit::is_digit(c) || c == '_')) return false;
  }
  return true;
}

// "ok  pdvkit X.Y.Z  program NAME  utc -0300", or "REASON  MESSAGE".
bool read_open(std::string_view rest, TraceLineView *out) {
  if (rest.compare(0, 4, "ok  ") == 0) {
    out->kind = TraceKind::kOpen;
    const std::string_view fields = rest.substr(4);
    const size_t program = fields.find("  program ");
    out->version = fields.substr(0, program);
    if (program == std::string::npos) return !out->version.empty();
    std::string_view name = fields.substr(program + 10);
    const size_t utc = name.rfind("  utc ");
    if (utc != std::string::npos) {
      const std::string_view offset = name.substr(utc + 6);
      int64_t hours = 0, minutes = 0;
      if (offset.size() != 5 || (offset[0] != '+' && offset[0] != '-') ||
          !read_digits(offset, 1, 2, &hours) || !read_digits(offset, 3, 2, &minutes) ||
          hours > 14 || minutes > 59) {
        return false;
      }
      out->has_utc_offset = true;
      out->utc_offset_min = static_cast<int>((hours * 60 + minutes) * (offset[0] == '-' ? -1 : 1));
      name = name.substr(0, utc);
    }
    out->program = name;
    return true;
  }
  out->kind = TraceKind::kOpenFailed;
  const size_t gap = find_gap(rest, 0);
  out->reason = rest.substr(0, gap);
  if (gap != std::string::npos) out->text = rest.substr(gap + 2);
  return is_reason(out->reason);
}

}  // namespace

bool status_value(std::string_view name, uint16_t *value) {
  // Every value the library names, found once from its own list of names.
  static const std::map<std::string, uint16_t, std::less<>> kValues = [] {
    std::map<std::string, uint16_t, std::less<>> values;
    for (uint32_t v = 0; v <= 0xFFFF; ++v) {
      const char *named = pdvkit::status_name(static_cast<uint16_t>(v));
      if (strcmp(named, "unknown") != 0) values.emplace(named, static_cast<uint16_t>(v));
    }
    return values;
  }();
  const auto found = kValues.find(name);
  if (found == kValues.end()) return false;
  *value = found->second;
  return true;
}

bool parse_trace_time(std::string_view text, int64_t *ms) {
  // "YYYY-MM-DD hh:mm:ss.mmm", read in straight code: it begins every line of a trace.
  if (text.size() < kTimeLength) return false;
  const char *t = text.data();
  if (t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':' || t[19] != '.')
    return false;
  unsigned not_digit = 0;
  const auto field = [t, &not_digit](size_t at, size_t width) {
    int64_t value = 0;
    for (size_t i = at; i < at + width; ++i) {
      const unsigned digit = static_cast<unsigned char>(t[i]) - unsigned{'0'};  // above 9: none
      not_digit |= digit > 9 ? 1u : 0u;
      value = value * 10 + digit;
    }
    return value;
  };
  const int64_t v[7] = {field(0, 4),  field(5, 2),  field(8, 2), field(11, 2),
                        field(14, 2), field(17, 2), field(20, 3)};
  if (not_digit != 0 || v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31 || v[3] > 23 || v[4] > 59 ||
      v[5] > 60)
    return false;
  // Days from the civil date, so that a trace that runs past midnight or a month's end keeps its
  // order.
  const int64_t y = v[1] <= 2 ? v[0] - 1 : v[0];
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (v[1] + (v[1] > 2 ? -3 : 9)) + 2) / 5 + v[2] - 1;
  const int64_t days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
  *ms = ((days * 24 + v[3]) * 60 + v[4]) * 60000 + v[5] * 1000 + v[6];
  return true;
}

bool parse_trace_line(std::string_view line, TraceLineView *out) {
  std::vector<uint8_t> bytes = std::move(out->bytes);  // its room kept from line to line
  bytes.clear();
  *out = TraceLineView();
  out->bytes = std::move(bytes);
  if (!parse_trace_time(line, &out->local_ms)) return false;
  if (line.compare(kTimeLength, 6, "  pid ") != 0) return false;
  size_t at = kTimeLength + 6;
  const size_t pid_end = find_gap(line, at);
  int64_t pid = 0;
  if (pid_end == std::string::npos || !read_number(line.substr(at, pid_end - at), &pid) ||
      pid > UINT32_MAX) {
    return false;
  }
  out->pid = static_cast<uint32_t>(pid);
  out->time = line.substr(0, kTimeLength);
  at = pid_end + 2;
  // The port label runs up to the first marker of a kind.
  // Every marker begins with two blanks: only where two blanks are can one begin, and the line is
  // walked once.
  const Marker *found = nullptr;
  size_t found_at = std::string::npos;
  for (size_t where = find_gap(line, at); where != std::string::npos && found == nullptr;
       where = find_gap(line, where + 1)) {
    for (const Marker &marker : kMarkers) {
      // The letter after the blanks tells the markers apart before they are compared.
      const size_t length = marker.text.size();
      if (where + 2 < line.size() && line[where + 2] == marker.text[2] &&
          line.compare(where, length, marker.text) == 0 &&
          (!marker.ends_line || where + length == line.size())) {
        found_at = where;
        found = &marker;
        break;
      }
    }
  }
  if (found == nullptr || found_at == at) return false;
  out->port = line.substr(at, found_at - at);
  out->kind = found->kind;
  const size_t body = found_at + found->text.size();
  const std::string_view rest = line.substr(body);
  switch (found->kind) {
    case TraceKind::kTraffic: {
      out->from_host = found->from_host;
      size_t names = 0;
      if (!read_hex(line, body, &out->bytes, &names)) return false;
      out->names = line.substr(names);
      return !out->names.empty();
    }
    case TraceKind::kEnd:
      return read_end(rest, out);
    case TraceKind::kNote:
      out->text = rest;
      return !rest.empty();
    case TraceKind::kOpen:
      return read_open(rest, out);
    case TraceKind::kClose:
    case TraceKind::kGone:
    case TraceKind::kOpenFailed:
      return true;
  }
  return false;
}

bool parse_trace_line(const std::string &line, TraceLine *out) {
  TraceLineView view;
  view.bytes = std::move(out->bytes);
  const bool read = parse_trace_line(std::string_view(line), &view);
  out->kind = view.kind;
  out->time.assign(view.time);
  out->local_ms = view.local_ms;
  out->pid = view.pid;
  out->port.assign(view.port);
  out->from_host = view.from_host;
  out->bytes = std::move(view.bytes);
  out->names.assign(view.names);
  out->status.assign(view.status);
  out->status_value = view.status_value;
  out->ms = view.ms;
  out->text.assign(view.text);
  out->reason.assign(view.reason);
  out->version.assign(view.version);
  out->program.assign(view.program);
  out->has_utc_offset = view.has_utc_offset;
  out->utc_offset_min = view.utc_offset_min;
  return read;
}

unsigned masking_rule_of(const TraceLine &line) {
  static const char kRuleNote[] = "card data masked under rule ";
  if (line.kind != TraceKind::kNote || line.text.compare(0, sizeof kRuleNote - 1, kRuleNote) != 0) {
    return 0;
  }
  int64_t rule = 0;
  const std::string_view number = std::string_view(line.text).substr(sizeof kRuleNote - 1);
  return number.size() <= 3 && read_number(number, &rule) ? static_cast<unsigned>(rule) : 0;
}

}  // namespace pdvkit_tools
