// The file side of a port's line trace.
#include "trace/trace_session.h"

#include <stdio.h>
#include <string.h>

#include "base/numbers.h"
#include "trace/card_mask.h"

namespace pdvkit {
namespace trace {
namespace {

using link_text::Direction;

constexpr uint64_t kDefaultMaxBytes = 10ull * 1024 * 1024;
// The program's file name in the open line; a longer one is cut.
constexpr size_t kMaxProgramName = 128;
constexpr char kClearNote[] =
    "card data is NOT masked in this file (PDVKIT_TRACE_CLEAR=1, for lab use only)";
// Says which masking rule the lines that follow were written under, so that a replay matches
// live commands under the same rule.
constexpr char kRuleNote[] = "card data masked under rule 3";
static_assert(kMaskRule == 3, "the note names the rule the trace masks under");
// Said at the start of a session whose file its group or other users may read.
constexpr char kReadableNote[] = "this file is readable by other users";
// The longest text of a note, NUL included.
constexpr size_t kMaxNoteText = 128;
static_assert(sizeof kClearNote <= kMaxNoteText, "the lab note fits a note line");

class PlatformClock final : public TraceClock {
 public:
  uint64_t monotonic_us() override { return platform::monotonic_us(); }
  uint64_t wall_clock_us() override { return platform::wall_clock_us(); }
};

// Reads PDVKIT_TRACE_MAX: a positive number of bytes, else the default.
uint64_t max_bytes_from_environment() {
  char text[32];
  uint64_t value = 0;
  if (!platform::read_environment("PDVKIT_TRACE_MAX", text, sizeof text) ||
      !read_decimal(text, strlen(text), UINT64_MAX, &value) || value == 0) {
    return kDefaultMaxBytes;
  }
  return value;
}

// The local time of `wall_us` as a line shows it.
void time_text(uint64_t wall_us, char out[kTimeText]) {
  format_time(platform::local_time(wall_us), static_cast<unsigned>(wall_us / 1000u % 1000u), out);
}

}  // namespace

TraceClock *platform_clock() {
  static PlatformClock clock;
  return &clock;
}

TraceSession::~TraceSession() {
  platform::close_trace_file(file_);
}

bool TraceSession::start(const char *path, const char *label) {
  const size_t length = strnlen(path, kMaxTracePath - 1);
  memcpy(path_, path, length);
  path_[length] = '\0';
  memcpy(rotated_, path_, length);
  memcpy(rotated_ + length, ".1", 3);
  char clear[8];
  clear_ = platform::read_environment("PDVKIT_TRACE_CLEAR", clear, sizeof clear) &&
           strcmp(clear, "1") == 0;
  limit_ = platform::TraceFileLimit{path_, rotated_, max_bytes_from_environment()};
  pid_ = platform::process_id();
  const size_t label_length = strnlen(label, sizeof label_ - 1);
  memcpy(label_, label, label_length);
  label_[label_length] = '\0';
  const platform::TraceFileOpen opened = platform::open_trace_file_checked(path_);
  file_ = opened.file;
  if (file_ == nullptr) return false;
  // Each session says at its start how its card data is masked, and who else may read it.
  write_note(session_note());
  if (opened.readable_by_others) write_note(kReadableNote);
  return true;
}

const char *TraceSession::session_note() const {
  return clear_ ? kClearNote : kRuleNote;
}

void TraceSession::time_now(char time[kTimeText]) const {
  time_text(clock_->wall_clock_us(), time);
}

size_t TraceSession::note_line(const char *time, const char *note, char *out, size_t size) const {
  const size_t n = format_note_line(time, pid_, label_, note, out, size);
  return n < size ? n : size - 1;
}

void TraceSession::unit(const Unit &unit) {
  if (file_ == nullptr) return;
  char time[kTimeText];
  time_text(unit.wall_us, time);
  write_line(time,
             format_unit_line(time, pid_, label_, Direction::kPadToHost, unit.bytes, unit.length,
                              unit.part, unit.frame_start, clear_, unit_, line_, sizeof line_));
}

void TraceSession::sent(const uint8_t *bytes, size_t length) {
  if (file_ == nullptr || bytes == nullptr) return;
  char time[kTimeText];
  time_now(time);
  for (size_t at = 0; at < length; at += kMaxUnit) {
    const size_t piece = length - at < kMaxUnit ? length - at : kMaxUnit;
    write_line(time,
               format_unit_line(time, pid_, label_, Direction::kHostToPad, bytes + at, piece,
                                link_text::Part::kUnit, 0, clear_, unit_, line_, sizeof line_));
  }
}

void TraceSession::exchange_ended(uint16_t status, uint64_t duration_us) {
  if (file_ == nullptr) return;
  char time[kTimeText];
  time_now(time);
  write_line(time, format_end_line(time, pid_, label_, status, duration_us, line_, sizeof line_));
}

void TraceSession::opened(const char *version) {
  if (file_ == nullptr) return;
  const uint64_t wall_us = clock_->wall_clock_us();
  char time[kTimeText];
  time_text(wall_us, time);
  char program[kMaxProgramName];
  platform::program_name(program, sizeof program);
  const int64_t offset = utc_offset_minutes(platform::local_time(wall_us), wall_us / 1000000u);
  write_line(time,
             format_open_line(time, pid_, label_, version, program, offset, line_, sizeof line_));
  opened_ = true;
}

void TraceSession::open_failed(const platform::OpenOutcome &outcome) {
  if (file_ == nullptr) return;
  char time[kTimeText];
  time_now(time);
  write_line(time,
             format_open_failed_line(time, pid_, label_, platform::open_reason_name(outcome.reason),
                                     outcome.message, line_, sizeof line_));
}

// Only a pad that opened says that it closes.
void TraceSession::closing() {
  if (file_ == nullptr || !opened_) return;
  char time[kTimeText];
  time_now(time);
  write_line(time, format_close_line(time, pid_, label_, line_, sizeof line_));
}

void TraceSession::gone() {
  if (file_ == nullptr) return;
  char time[kTimeText];
  time_now(time);
  write_line(time, format_gone_line(time, pid_, label_, line_, sizeof line_));
}

// Writes the line in line_. A line that begins a new file goes with the session's note ahead of
// it, so that each file says how it was masked before its first traffic line.
void TraceSession::write_line(const char *time, size_t length) {
  if (file_ == nullptr) return;
  if (length >= sizeof line_) length = sizeof line_ - 1;
  platform::TraceText text;
  text.text = line_;
  text.length = length;
  text.head = note_;
  text.head_length = note_line(time, session_note(), note_, sizeof note_);
  append(text);
}

void TraceSession::write_note(const char *note) {
  if (file_ == nullptr) return;
  char time[kTimeText];
  time_now(time);
  if (note == session_note()) {
    platform::TraceText text;
    text.text = note_;
    text.length = note_line(time, note, note_, sizeof note_);
    append(text);
    return;
  }
  write_line(time, note_line(time, note, line_, sizeof line_));
}

// Appends within the session's limit. A file that can no longer be kept within it ends the
// tracing of this port, with a note that says why; one that fails to write ends it too.
platform::TraceRotation TraceSession::append(const platform::TraceText &text) {
  platform::TraceText placed = text;
  placed.start = line_start_;
  const platform::TraceAppend result =
      platform::append_to_trace_file_rotating(file_, limit_, placed);
  if (result.rotation == platform::TraceRotation::kCannotRotate ||
      result.rotation == platform::TraceRotation::kCannotFollow) {
    stop(result);
  } else if (result.write == platform::TraceWrite::kFailed) {
    platform::close_trace_file(file_);
    file_ = nullptr;
  } else {
    line_start_ = result.write == platform::TraceWrite::kShort
                      ? platform::TraceLineStart::kAfterCut
                      : platform::TraceLineStart::kAfterLine;
  }
  return result.rotation;
}

// Writes the last note of a session whose file cannot go on, into the file the handle still
// holds (past its limit by this one line), and closes it. A file that already ends with the same
// note gets no other: a till that opens its pad for each sale would add one each time.
void TraceSession::stop(const platform::TraceAppend &result) {
  const bool rotating = result.rotation == platform::TraceRotation::kCannotRotate;
  const bool refused = result.refusal != platform::TraceFileRefusal::kNone;
  const char *file = !rotating ? "the file now at the path"
                     : refused ? "the new file"
                               : "the full file";
  const char *reason = refused    ? platform::trace_file_refusal_text(result.refusal)
                       : rotating ? "cannot be moved aside"
                                  : "cannot be opened";
  char why[kMaxNoteText];
  snprintf(why, sizeof why, "tracing stopped: %s %s", file, reason);
  char ending[kMaxNoteText + 16];
  const int ending_length = snprintf(ending, sizeof ending, "  note  %s\n", why);
  char time[kTimeText];
  time_now(time);
  size_t at = 0;
  if (line_start_ == platform::TraceLineStart::kAfterCut) line_[at++] = '\n';
  at += note_line(time, why, line_ + at, sizeof line_ - at);
  platform::append_trace_text_once(file_, line_, at, ending,
                                   ending_length > 0 ? static_cast<size_t>(ending_length) : 0);
  platform::close_trace_file(file_);
  file_ = nullptr;
}

}  // namespace trace
}  // namespace pdvkit
