// pdvkit pinpad: the library's trace of the exchanges, read as the library writes it.
#include "pinpad_trace_output.h"

#include <stdlib.h>

#include <chrono>

#include "command.h"
#include "common/trace_lines.h"
#include "platform/trace_file.h"

namespace pdvkit_cli {

TraceOutput::~TraceOutput() {
  stop_following();
  if (!temporary_.empty()) remove(temporary_.c_str());
}

void TraceOutput::follow(FILE *out, ExchangeWatch *watch, ProgressLine *progress) {
  if (path_.empty() || follower_ != nullptr) return;
  following_ = true;
  follow_out_ = out;
  watch_ = watch;
  progress_ = progress;
  follower_ = start_thread(
      [](void *self) {
        TraceOutput *trace = static_cast<TraceOutput *>(self);
        while (trace->following_.load()) {
          trace->read_new(trace->follow_out_);
          trace->progress_->show(trace->watch_->text(std::chrono::steady_clock::now()));
          sleep_ms(kFollowPeriodMs);
        }
      },
      this);
}

void TraceOutput::stop_following() {
  following_ = false;
  if (follower_ != nullptr) join_thread(follower_);
  follower_ = nullptr;
  if (progress_ != nullptr) progress_->clear();
}

bool TraceOutput::start(bool show, const std::string &file) {
  print_ = show;
  std::string path = file;
  const char *callers = getenv("PDVKIT_TRACE");
  if (path.empty() && !show && callers != nullptr && callers[0] != '\0') {
    path = callers;  // read beside the caller, who keeps the file
  } else if (path.empty()) {
    std::string error;
    if (!make_temporary_file(&path, &error)) {
      if (show) print(stderr, "pdvkit pinpad: %s\n", error.c_str());
      return true;
    }
    temporary_ = path;
  } else {
    // The same checks as the library's open (no link followed, no wait on a FIFO), so that
    // what it would refuse in silence is refused here with the reason.
    const pdvkit::platform::TraceFileOpen opened =
        pdvkit::platform::open_trace_file_checked(path.c_str());
    if (opened.file == nullptr) {
      complain(path, opened.refusal == pdvkit::platform::TraceFileRefusal::kCannotOpen &&
                             opened.system_error != 0
                         ? system_error_text(opened.system_error).c_str()
                         : pdvkit::platform::trace_file_refusal_text(opened.refusal));
      return false;
    }
    pdvkit::platform::close_trace_file(opened.file);
  }
  read_from_ = file_size(path);
  path_ = path;
  set_environment("PDVKIT_TRACE", path);
  return true;
}

void TraceOutput::read_new(FILE *out, bool all) {
  if (path_.empty()) return;
  FILE *in = fopen(path_.c_str(), "rb");
  if (in == nullptr) return;
  if (read_from_ > 0) fseek(in, read_from_, SEEK_SET);
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) {
    size_t whole = n;
    while (!all && whole > 0 && buffer[whole - 1] != '\n') --whole;
    if (whole == 0 && n == sizeof buffer) whole = n;  // a line longer than the buffer
    take(out, buffer, whole);
    read_from_ += static_cast<long>(whole);
    if (whole < n) break;
  }
  fclose(in);
  fflush(out);
}

std::string TraceOutput::take_lines() {
  std::string lines;
  lines.swap(lines_);
  return lines;
}

void TraceOutput::take(FILE *out, const char *text, size_t length) {
  if (print_) {
    if (progress_ != nullptr) progress_->clear();
    write_text(out, text, length);
  }
  lines_.append(text, length);
  if (watch_ == nullptr) return;
  // The watch sees each whole line once.
  pending_.append(text, length);
  size_t begin = 0;
  for (size_t end; (end = pending_.find('\n', begin)) != std::string::npos; begin = end + 1) {
    pdvkit_tools::TraceLine line;
    if (pdvkit_tools::parse_trace_line(pending_.substr(begin, end - begin), &line)) {
      watch_->take(line);
    }
  }
  pending_.erase(0, begin);
}

long TraceOutput::file_size(const std::string &path) {
  FILE *in = fopen(path.c_str(), "rb");
  if (in == nullptr) return 0;
  fseek(in, 0, SEEK_END);
  const long size = ftell(in);
  fclose(in);
  return size < 0 ? 0 : size;
}

void TraceOutput::complain(const std::string &path, const char *reason) {
  print(stderr, "pdvkit pinpad: cannot write the trace to %s: %s\n", path.c_str(), reason);
}

}  // namespace pdvkit_cli
