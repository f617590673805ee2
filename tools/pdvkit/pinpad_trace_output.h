// pdvkit pinpad: the library's trace of the exchanges, read as the library writes it.
#ifndef PDVKIT_TOOLS_PDVKIT_PINPAD_TRACE_OUTPUT_H_
#define PDVKIT_TOOLS_PDVKIT_PINPAD_TRACE_OUTPUT_H_

#include <stdio.h>

#include <atomic>
#include <string>

#include "pinpad_progress.h"
#include "platform.h"

namespace pdvkit_cli {

// The library's own trace of the exchanges: PDVKIT_TRACE names --trace-file, the file the caller's
// PDVKIT_TRACE already names, or a file of the CLI's own that is removed at the end. Its lines are
// read as the library writes them: printed with --trace, watched for the progress line, and kept
// for the hint of each exchange.
class TraceOutput {
 public:
  ~TraceOutput();
  // Reads each line as the library writes it, from a thread of its own, and shows the progress of
  // the exchange on `progress` until stop_following: a user watching a slow line sees the packet
  // go out before the answer comes.
  void follow(FILE *out, ExchangeWatch *watch, ProgressLine *progress);
  // Ends the following; what is left is read by the caller's next read_new.
  void stop_following();
  // Points the library at the trace file; `show` prints its lines. A --trace-file that the
  // library would refuse is refused here, on one line, and false returned. When the CLI's own
  // file cannot be made, it says so on one line if the trace was asked for, and the exchange goes
  // on untraced, as the library's would.
  bool start(bool show, const std::string &file);
  // Reads the whole lines added to the trace since the last call, printing them to `out` when
  // asked to; a line the library is still writing waits for the next call, unless `all` asks for
  // what is there.
  void read_new(FILE *out, bool all = false);
  // The lines read since the last call.
  std::string take_lines();

 private:
  void take(FILE *out, const char *text, size_t length);
  static long file_size(const std::string &path);
  static void complain(const std::string &path, const char *reason);

  static constexpr int kFollowPeriodMs = 20;
  bool print_ = false;
  std::atomic<bool> following_{false};
  FILE *follow_out_ = nullptr;
  ExchangeWatch *watch_ = nullptr;
  ProgressLine *progress_ = nullptr;
  ThreadHandle follower_ = nullptr;
  std::string path_;
  std::string temporary_;
  long read_from_ = 0;
  std::string lines_;
  std::string pending_;
};

}  // namespace pdvkit_cli

#endif  // PDVKIT_TOOLS_PDVKIT_PINPAD_TRACE_OUTPUT_H_
