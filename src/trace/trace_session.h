// The file side of a port's line trace: one session's lines into the file that PDVKIT_TRACE
// names, with the notes that say how the file was written, the rotation past the size limit, the
// stop of a trace whose file cannot go on, and lines that a full disk cut.
#ifndef PDVKIT_TRACE_TRACE_SESSION_H_
#define PDVKIT_TRACE_TRACE_SESSION_H_

#include <stddef.h>
#include <stdint.h>

#include "platform/device_open.h"
#include "platform/trace_file.h"
#include "trace/file_line.h"
#include "trace/received_units.h"
#include "trace/trace_target.h"

namespace pdvkit {
namespace trace {

// The clocks of a trace: the monotonic one, by which it tells the pauses between received bytes,
// and the wall clock of its lines' times, both in microseconds.
class TraceClock {
 public:
  virtual ~TraceClock() = default;
  virtual uint64_t monotonic_us() = 0;
  virtual uint64_t wall_clock_us() = 0;
};

// The platform's clocks.
TraceClock *platform_clock();

// One session on the trace file: from start() until it is destroyed, every line of one port, each
// masked under the library's rule unless PDVKIT_TRACE_CLEAR=1 (lab mode). A file that fails only
// ends the session's writing. Not locked: its owner calls it from one thread at a time.
class TraceSession final : public UnitSink {
 public:
  explicit TraceSession(TraceClock *clock) : clock_(clock) {}
  ~TraceSession();
  TraceSession(const TraceSession &) = delete;
  TraceSession &operator=(const TraceSession &) = delete;

  // Opens the file at `path` (kMaxTracePath bytes at most, NUL included) and writes the notes
  // that begin a session; its lines are labelled `label`. False when the file does not open.
  bool start(const char *path, const char *label);

  // A unit the pad sent.
  void unit(const Unit &unit) override;
  // A packet the host sent, whole, in lines of kMaxUnit bytes at most.
  void sent(const uint8_t *bytes, size_t length);
  void exchange_ended(uint16_t status, uint64_t duration_us);
  void opened(const char *version);
  void open_failed(const platform::OpenOutcome &outcome);
  void closing();
  void gone();

 private:
  const char *session_note() const;
  void write_line(const char *time, size_t length);
  void write_note(const char *note);
  platform::TraceRotation append(const platform::TraceText &text);
  void stop(const platform::TraceAppend &result);
  size_t note_line(const char *time, const char *note, char *out, size_t size) const;
  void time_now(char time[kTimeText]) const;

  TraceClock *clock_;
  platform::TraceFileHandle file_ = nullptr;
  platform::TraceFileLimit limit_{nullptr, nullptr, 0};
  // Where the file ends, as far as this session knows: the first line looks.
  platform::TraceLineStart line_start_ = platform::TraceLineStart::kUnknown;
  uint32_t pid_ = 0;
  bool clear_ = false;
  bool opened_ = false;  // the pad said that it opened
  char path_[kMaxTracePath];
  char rotated_[kMaxTracePath + 2];
  char label_[kMaxPortLabel];
  // Scratch for a unit being masked, a line and a note line, used one call at a time.
  uint8_t unit_[kMaxUnit];
  char line_[kMaxLine];
  char note_[kTimeText + 32 + kMaxPortLabel + 128];
};

}  // namespace trace
}  // namespace pdvkit

#endif  // PDVKIT_TRACE_TRACE_SESSION_H_
