// The progress line of `pdvkit pinpad` and its hint after a failure.
#include "pinpad_progress.h"

#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "link/frame.h"
#include "pdvkit/pad_status.h"
#include "platform.h"
#include "trace_view/trace_model.h"

namespace pdvkit_cli {

using pdvkit_tools::TraceKind;
using pdvkit_tools::TraceLine;

// Whole seconds have no fraction, so 2000 gives "2 s"; the rest is rounded to one decimal, 1500 to
// "1.5 s" and 1999 to "2.0 s".
std::string seconds_text(unsigned long ms) {
  char text[32];
  if (ms % 1000 == 0) {
    snprintf(text, sizeof text, "%lu s", ms / 1000);
  } else {
    snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
  }
  return text;
}

// Assigning a fresh object drops the counts and flags, so that a session's next command does not
// inherit the ACK or NAKs of the one before.
void ExchangeWatch::begin(const std::string &command, unsigned long timeout_ms) {
  *this = ExchangeWatch();
  command_ = command;
  timeout_ms_ = timeout_ms;
}

// Lines must come in trace order: a host frame counts as a copy, a lone ACK after it starts the
// wait, and a pad frame after the ACK is the answer.
void ExchangeWatch::take(const TraceLine &line) {
  if (line.kind != TraceKind::kTraffic || line.bytes.empty()) return;
  const bool single = line.bytes.size() == 1;
  if (line.from_host) {
    // Each new copy needs its own ACK, so acked_ falls back; once the answer has begun, host
    // frames no longer count.
    if (pdvkit::link::is_start(line.bytes[0]) && !answer_coming_) {
      ++copies_;
      acked_ = false;
    }
    return;
  }
  // Only the first ACK after a copy sets the time, so a repeated one does not restart the wait.
  if (single && line.bytes[0] == pdvkit::link::kACK && copies_ > 0 && !acked_) {
    acked_ = true;
    acked_at_ = std::chrono::steady_clock::now();
  } else if (single && line.bytes[0] == pdvkit::link::kNAK) {
    ++naks_;
  } else if (acked_ && pdvkit::link::is_start(line.bytes[0])) {
    answer_coming_ = true;
  }
}

std::string ExchangeWatch::text(std::chrono::steady_clock::time_point now) const {
  if (copies_ == 0) return "sending " + command_;
  std::string text = command_ + " sent";
  if (copies_ > 1) text += " (copy " + std::to_string(copies_) + ")";
  if (naks_ > 0) text += ", " + std::to_string(naks_) + (naks_ == 1 ? " NAK" : " NAKs");
  if (!acked_) return text + ": waiting for the ACK";
  if (timeout_ms_ == 0) return text + ", ACK";
  if (answer_coming_) return text + ", ACK: the answer is coming";
  // Cut to whole seconds: 1900 ms shows as "1 s".
  const auto waited = std::chrono::duration_cast<std::chrono::seconds>(now - acked_at_).count();
  return text + ", ACK: waiting up to " + seconds_text(timeout_ms_) + " for the answer, " +
         std::to_string(waited) + " s";
}

namespace {

// What a signal handler writes to clear the line: "\r", blanks over what is shown, "\r". Only
// one progress line exists at a time.
constexpr size_t kWidest = 79;  // one line of an 80-column terminal, so that it never wraps
char clear_text[kWidest + 2];
// Zero means there is nothing to clear; another value is stored only once clear_text is complete.
std::atomic<size_t> clear_length{0};

void clear_on_signal() {
  const size_t length = clear_length.load();
  if (length > 0) write_stderr_now(clear_text, length);
}

}  // namespace

ProgressLine::ProgressLine(bool shown) : shown_(shown) {
  if (shown_) on_ending_signal(clear_on_signal);
}

ProgressLine::~ProgressLine() {
  clear();
}

void ProgressLine::show(const std::string &text) {
  if (!shown_) return;
  const std::string line = text.substr(0, kWidest);
  if (line == showing_) return;
  // Blanks over the end of a longer line before.
  const size_t blanks = showing_.size() > line.size() ? showing_.size() - line.size() : 0;
  // The backspaces put the cursor back after the text: going from 20 characters to 15 writes 5
  // blanks, then 5 backspaces.
  const std::string out = "\r" + line + std::string(blanks, ' ') + std::string(blanks, '\b');
  // Zero while the line and clear_text change, so that a signal in between does not write a
  // half-built buffer.
  clear_length = 0;
  write_stderr_now(out.data(), out.size());
  showing_ = line;
  clear_text[0] = '\r';
  std::fill(clear_text + 1, clear_text + 1 + line.size(), ' ');
  clear_text[line.size() + 1] = '\r';
  clear_length = line.size() + 2;
}

void ProgressLine::clear() {
  if (!shown_ || showing_.empty()) return;
  clear_length = 0;
  const std::string out = "\r" + std::string(showing_.size(), ' ') + "\r";
  write_stderr_now(out.data(), out.size());
  showing_.clear();
}

// The first match wins, so the order of the tests is their priority. An empty result means no
// hint.
std::string failure_hint(uint16_t status, const std::string &trace_lines,
                         unsigned long timeout_ms) {
  if (status == PDVKIT_PP_OK || status == PDVKIT_PP_CANCELLED) return "";  // nothing went wrong
  const TraceModel model = build_trace_model({"exchange"}, {trace_lines}, false);
  const bool traced = !model.exchanges.empty();
  // Without a traced exchange, `e` is a default one, and the tests that need the trace are cut off
  // by the return below.
  const TraceExchange e = traced ? model.exchanges.back() : TraceExchange();
  const auto count = [&](FaultKind kind) {
    return std::count(e.faults.begin(), e.faults.end(), kind);
  };
  if (count(FaultKind::kGone) > 0) return "the device has gone: is the adapter plugged in?";
  // The status alone is enough here, so this comes before the return for a missing trace.
  if (status == PDVKIT_PP_WRITE_FAILED) {
    return "the packet could not be written: is the device there (the adapter plugged in)?";
  }
  if (!traced) return "";
  if (status == PDVKIT_PP_NAK_RECEIVED) {
    return "the pad NAKed every copy: the line settings (1200 baud, 7E1) or a damaged line";
  }
  if (count(FaultKind::kNoAnswerAfterAck) > 0) {
    return "the pad ACKed " + e.command + " and sent no answer in " + seconds_text(timeout_ms) +
           ": it may not know the command, or it waits for the customer (--timeout)";
  }
  // Only when every copy went unanswered: 3 of 3 gives this hint, 2 of 3 goes on to the tests
  // below.
  if (count(FaultKind::kNoAnswer) > 0 && count(FaultKind::kNoAnswer) == e.attempts) {
    return "no ACK to " + std::to_string(e.attempts) + (e.attempts == 1 ? " copy" : " copies") +
           ": wrong port, pad off, or the cable";
  }
  if (count(FaultKind::kBadCheck) > 0) {
    return "answers with a bad check character: noise on the line, or a wrong data or parity "
           "setting";
  }
  if (count(FaultKind::kWrongFraming) > 0) {
    return "the answer came in the other framing (SI/SO for STX/ETX): the pad's settings";
  }
  if (count(FaultKind::kStray) > 0) {
    return "stray bytes in place of the ACK: another device or a wrong baud rate on the line";
  }
  if (count(FaultKind::kStall) > 0)
    return "the answer stopped inside its frame: a damaged line or cable";
  return "";
}

}  // namespace pdvkit_cli
