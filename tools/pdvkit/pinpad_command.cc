// pdvkit pinpad: one command to a PIN pad (a real one, or the built-in virtual pad) and its answer.
#include <limits.h>
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "command.h"
#include "link/status_names.h"
#include "pdvkit/pad_handle.h"
#include "pdvkit/pinpad.h"
#include "platform.h"
#include "platform/platform.h"
#include "platform/trace_file.h"
#include "sim_hook.h"

namespace pdvkit_cli {
namespace {

constexpr char kName[] = "pinpad";

const char kUsageHead[] =
    "Usage: pdvkit pinpad [OPTIONS] COMMAND\n"
    "  or:  pdvkit pinpad [OPTIONS] -\n"
    "  or:  pdvkit pinpad [OPTIONS] --session\n"
    "\n"
    "Sends COMMAND to a PIN pad, waits for its answer and prints the status, the answer and its\n"
    "length; the first line names the pad. With '-' or --session the port stays open and each\n"
    "line of standard input is a command (empty lines are skipped), its result printed as it\n"
    "comes, until the end of the input. Exits with 0 when every status is ppOk, 1 on any other\n"
    "status or when the port does not open, 2 on bad usage.\n"
    "\n"
    "Options:\n";
const char kUsageOptions[] =
    "  --timeout MS   wait this long for the answer to begin (default 2000; 0: read no answer)\n"
    "  --trace        print the line traffic, as the library traces it (PDVKIT_TRACE)\n"
    "  --trace-file FILE  append that trace to FILE as well\n"
    "  --json         print one JSON object a line for each exchange, with the keys pad,\n"
    "                 command, status, status_name, answer (null unless ppOk), length and ms\n"
    "                 (the trace, if asked for, goes to standard error)\n"
    "  --session      read the commands from standard input, as COMMAND '-' does\n"
    "  -h, --help     print this help and exit\n"
    "\n"
    "Virtual pad options (with --sim):\n";
const char kUsageTail[] =
    "\n"
    "Examples:\n"
    "  pdvkit pinpad --sim --trace A1\n"
    "  printf 'A1\\nB2\\nC3\\n' | pdvkit pinpad --port 1 --json -\n";
const std::string kUsage = std::string(kUsageHead) + kPortHelp + sim_option_line() + kUsageOptions +
                           sim_options_help() + kUsageTail;

// The library's own trace of the exchange: PDVKIT_TRACE names --trace-file, or a file of the
// CLI's own that is printed and removed at the end.
class TraceOutput {
 public:
  ~TraceOutput() {
    stop_following();
    if (!temporary_.empty()) remove(temporary_.c_str());
  }
  // Prints each line to `out` as the library writes it, from a thread of its own, until
  // stop_following: a user watching a slow line sees the packet go out before the answer comes.
  void follow(FILE *out) {
    if (!print_ || path_.empty() || follower_ != nullptr) return;
    following_ = true;
    follow_out_ = out;
    follower_ = start_thread(
        [](void *self) {
          TraceOutput *trace = static_cast<TraceOutput *>(self);
          while (trace->following_.load()) {
            trace->print_new(trace->follow_out_);
            sleep_ms(kFollowPeriodMs);
          }
        },
        this);
  }
  // Ends the following; what is left is printed by the caller's next print_new.
  void stop_following() {
    following_ = false;
    if (follower_ != nullptr) join_thread(follower_);
    follower_ = nullptr;
  }
  // Points the library at the trace file. A --trace-file that the library would refuse is
  // refused here, on one line, and false returned. When the CLI's own file cannot be made, it says
  // so on one line and the exchange goes on untraced, as the library's would.
  bool start(bool show, const std::string &file) {
    print_ = show;
    std::string path = file;
    if (path.empty()) {
      std::string error;
      if (!make_temporary_file(&path, &error)) {
        print(stderr, "pdvkit pinpad: %s\n", error.c_str());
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
    printed_from_ = file_size(path);
    path_ = path;
    set_environment("PDVKIT_TRACE", path);
    return true;
  }
  // Prints to `out` the whole lines added to the trace since the last call, when asked to; a line
  // the library is still writing waits for the next call, unless `all` asks for what is there.
  void print_new(FILE *out, bool all = false) {
    if (!print_ || path_.empty()) return;
    FILE *in = fopen(path_.c_str(), "rb");
    if (in == nullptr) return;
    if (printed_from_ > 0) fseek(in, printed_from_, SEEK_SET);
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) {
      size_t whole = n;
      while (!all && whole > 0 && buffer[whole - 1] != '\n') --whole;
      if (whole == 0 && n == sizeof buffer) whole = n;  // a line longer than the buffer
      write_text(out, buffer, whole);
      printed_from_ += static_cast<long>(whole);
      if (whole < n) break;
    }
    fclose(in);
    fflush(out);
  }

 private:
  static long file_size(const std::string &path) {
    FILE *in = fopen(path.c_str(), "rb");
    if (in == nullptr) return 0;
    fseek(in, 0, SEEK_END);
    const long size = ftell(in);
    fclose(in);
    return size < 0 ? 0 : size;
  }
  static void complain(const std::string &path, const char *reason) {
    print(stderr, "pdvkit pinpad: cannot write the trace to %s: %s\n", path.c_str(), reason);
  }

  static constexpr int kFollowPeriodMs = 20;
  bool print_ = false;
  std::atomic<bool> following_{false};
  FILE *follow_out_ = nullptr;
  ThreadHandle follower_ = nullptr;
  std::string path_;
  std::string temporary_;
  long printed_from_ = 0;
};

// What an exchange gave, as the command prints it.
struct Exchange {
  std::string command;
  uint16_t status = 0;
  std::string answer;  // when status is ppOk and an answer was read
  bool answered = false;
  long ms = 0;
};

Exchange exchange(pdvkit_pad *pad, const std::string &command, unsigned long timeout) {
  Exchange done;
  done.command = command;
  char answer[256] = {0};
  uint8_t length = 0;
  const auto began = std::chrono::steady_clock::now();
  done.status =
      pdvkit_pad_command(pad, command.c_str(), answer, static_cast<uint32_t>(timeout), &length);
  done.ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - began)
                                  .count());
  done.answered = done.status == PDVKIT_PP_OK && timeout != 0;
  if (done.answered) done.answer.assign(answer, length);
  return done;
}

void print_exchange(const Exchange &done, const std::string &pad_name, bool json, bool session) {
  if (json) {
    print(stdout,
          "{\"pad\": %s, \"command\": %s, \"status\": %u, \"status_name\": %s, "
          "\"answer\": %s, \"length\": %zu, \"ms\": %ld}\n",
          json_string(pad_name).c_str(), json_string(done.command, true).c_str(),
          static_cast<unsigned>(done.status), json_string(pdvkit::status_name(done.status)).c_str(),
          done.answered ? json_string(done.answer, true).c_str() : "null", done.answer.size(),
          done.ms);
  } else {
    if (session) print(stdout, "command: %s\n", printable(done.command).c_str());
    print(stdout, "status: %s (0x%04X)\n", pdvkit::status_name(done.status), done.status);
    if (done.answered) {
      print(stdout, "answer: %s\n", printable(done.answer).c_str());
      print(stdout, "length: %zu\n", done.answer.size());
    }
  }
  fflush(stdout);
}

// The next command of a session: one line of standard input, without its line end. False at the
// end of the input.
bool read_command(std::string *command) {
  command->clear();
  int c;
  while ((c = getchar()) != EOF && c != '\n') command->push_back(static_cast<char>(c));
  if (c == EOF && command->empty()) return false;
  if (!command->empty() && command->back() == '\r') command->pop_back();
  return true;
}

// What the pad takes: the library refuses a longer command unsent.
constexpr size_t kLongestCommand = PDVKIT_PP_COMMAND_MAX;

std::string command_too_long() {
  return "a command has at most " + std::to_string(kLongestCommand) + " characters";
}

int run(const ParsedArgs &args) {
  std::string port_text, device, timeout_text;
  const bool have_port = args.value("port", &port_text);
  const bool have_device = args.value("device", &device);
  const bool have_timeout = args.value("timeout", &timeout_text);
  const bool sim_flag = args.has("sim");
  const bool trace = args.has("trace");
  const bool json = args.has("json");
  std::string trace_file;
  const bool have_trace_file = args.value("trace-file", &trace_file);
  if (int(have_port) + int(have_device) + int(sim_flag) > 1) {
    return fail(kName, "give one of --port, --device and --sim");
  }
  const bool use_sim = !have_port && !have_device;

  unsigned long port = 0;
  if (have_port && !parse_whole_number(port_text, 255, &port)) {
    return fail(kName, "--port wants a number from 0 to 255, not '" + port_text + "'");
  }
  unsigned long timeout = 2000;
  if (have_timeout && !parse_whole_number(timeout_text, 0xFFFFFFFFul, &timeout)) {
    return fail(kName, "--timeout wants milliseconds, not '" + timeout_text + "'");
  }

  SimHook sim;
  std::string error;
  if (!sim.take_options(args, use_sim, &error)) return fail(kName, error);

  const Args &operands = args.operands;
  bool session = args.has("session");
  if (session && !operands.empty()) return fail(kName, "--session takes no COMMAND");
  if (!session && operands.size() != 1) {
    return fail(kName, "give exactly one COMMAND, or '-' for a session (see --help)");
  }
  session = session || operands[0] == "-";
  const std::string command = session ? std::string() : operands[0];
  if (command.size() > kLongestCommand) return fail(kName, command_too_long());

  // The name of the pad and of the device behind it.
  std::string path;
  std::string pad_name = "virtual PIN pad";
  if (have_device) {
    path = device;
    pad_name = device;
  } else if (have_port) {
    // The device the library will open for this port, named by the library's own rule.
    char named[PATH_MAX];
    if (pdvkit::platform::port_device_name(static_cast<uint8_t>(port), named, sizeof named)) {
      path = named;
    }
    pad_name = "COM" + std::to_string(port) + " = " + (path.empty() ? "(no device)" : path);
  }

  TraceOutput trace_output;
  if ((trace || have_trace_file) && !trace_output.start(trace, trace_file)) return 1;
  // JSON lines stay JSON: the trace goes beside them, on standard error.
  FILE *trace_out = json ? stderr : stdout;

  std::string sim_device;
  if (use_sim && !sim.start(&sim_device, &error)) return fail(kName, "virtual pad: " + error);
  if (!json) {
    print(stdout, "pad: %s\n", pad_name.c_str());
    fflush(stdout);
  }

  // The library opens the device by its name and says why it did not open; nothing else looks
  // at the device, which another program may hold.
  pdvkit_pad *pad = have_port
                        ? pdvkit_pad_open(static_cast<int>(port))
                        : pdvkit_pad_open_device(use_sim ? sim_device.c_str() : device.c_str());
  if (pad == nullptr) {
    sim.stop();
    char message[PDVKIT_OPEN_MESSAGE_MAX];
    const int reason = pdvkit_open_error(message, sizeof message);
    const char *hint = reason == PDVKIT_OPEN_NOT_FOUND ? " (pdvkit ports lists the serial ports)"
                       : reason == PDVKIT_OPEN_BUSY    ? " (pdvkit ports shows the ports in use)"
                                                       : "";
    print_utf8(stderr, "pdvkit pinpad: %s%s\n", message, hint);  // the library's text is UTF-8
    return 1;
  }
  bool all_ok = true;
  bool write_failed = false;
  const auto note = [&](const Exchange &done) {
    all_ok = all_ok && done.status == PDVKIT_PP_OK;
    write_failed = write_failed || done.status == PDVKIT_PP_WRITE_FAILED;
  };
  if (!session) {
    // The whole trace, what the close adds included, comes before the result.
    trace_output.follow(trace_out);
    const Exchange done = exchange(pad, command, timeout);
    pdvkit_pad_close(pad);
    sim.stop();
    trace_output.stop_following();
    trace_output.print_new(trace_out, true);
    print_exchange(done, pad_name, json, false);
    note(done);
  } else {
    std::string next;
    while (read_command(&next)) {
      if (next.empty()) continue;
      if (next.size() > kLongestCommand) {
        print(stderr, "pdvkit pinpad: %s; not sent\n", command_too_long().c_str());
        all_ok = false;
        continue;
      }
      trace_output.follow(trace_out);
      const Exchange done = exchange(pad, next, timeout);
      trace_output.stop_following();
      trace_output.print_new(trace_out, true);
      print_exchange(done, pad_name, json, true);
      note(done);
    }
    pdvkit_pad_close(pad);
    sim.stop();
    trace_output.print_new(trace_out, true);  // bytes the pad sent after the last exchange
  }

  if (write_failed && !use_sim) {
    print(stderr, "pdvkit pinpad: the packet could not be written; is the device there?\n");
  }
  return all_ok ? 0 : 1;
}

// Its own options and, where it is built, the virtual pad's.
std::vector<OptionRule> pinpad_options() {
  std::vector<OptionRule> options = {
      {"port", true},   {"device", true},     {"sim", false},  {"timeout", true},
      {"trace", false}, {"trace-file", true}, {"json", false}, {"session", false},
  };
  const std::vector<OptionRule> sim = sim_option_specs();
  options.insert(options.end(), sim.begin(), sim.end());
  return options;
}

}  // namespace

PDVKIT_COMMAND(kName, "send commands to a PIN pad (or the virtual pad) and show the answers",
               kUsage.c_str(), pinpad_options(), run);

}  // namespace pdvkit_cli
