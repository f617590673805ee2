// What `pdvkit pinpad` tells a person at a terminal while an exchange runs, and after one fails:
// one line, rewritten, of what the line has shown so far, and a line of hint read from the
// exchange's trace.
#ifndef PDVKIT_TOOLS_PDVKIT_PINPAD_PROGRESS_H_
#define PDVKIT_TOOLS_PDVKIT_PINPAD_PROGRESS_H_

#include <stdint.h>

#include <chrono>
#include <string>

#include "common/trace_lines.h"

namespace pdvkit_cli {

// The line that one exchange's trace lines tell, as they come.
class ExchangeWatch {
 public:
  // Starts on `command`, whose answer is awaited for `timeout_ms` after the ACK (0: none).
  void begin(const std::string &command, unsigned long timeout_ms);
  // Takes one line of the library's trace.
  void take(const pdvkit_tools::TraceLine &line);
  // The progress line at `now`: "A1 sent, ACK: waiting up to 8 s for the answer, 3 s".
  std::string text(std::chrono::steady_clock::time_point now) const;

 private:
  std::string command_;
  unsigned long timeout_ms_ = 0;
  int copies_ = 0;
  int naks_ = 0;
  bool acked_ = false;
  bool answer_coming_ = false;
  std::chrono::steady_clock::time_point acked_at_;
};

// One line on standard error that is rewritten in place, shown only where `shown` (a terminal,
// and no --json or --quiet). It is cleared before anything else is printed, at the end, and when
// a signal ends the run.
class ProgressLine {
 public:
  explicit ProgressLine(bool shown);
  ~ProgressLine();
  ProgressLine(const ProgressLine &) = delete;
  ProgressLine &operator=(const ProgressLine &) = delete;
  bool shown() const { return shown_; }
  // Shows `text` in place of what the line showed; nothing when it is what is shown.
  void show(const std::string &text);
  // Removes the line, leaving the cursor at the start of an empty line.
  void clear();

 private:
  bool shown_;
  std::string showing_;
};

// The exchange's status and trace lines (the library's, from its open or its previous exchange
// on) read as one line of hint from the table of common faults, or empty when the trace tells
// nothing more than the status. `timeout_ms` is the wait for the answer that was given.
std::string failure_hint(uint16_t status, const std::string &trace_lines, unsigned long timeout_ms);

// MS as seconds for a person: "8 s", "0.5 s".
std::string seconds_text(unsigned long ms);

}  // namespace pdvkit_cli

#endif  // PDVKIT_TOOLS_PDVKIT_PINPAD_PROGRESS_H_
