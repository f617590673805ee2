// pdvkit pinpad: one command to a PIN pad (a real one, or the built-in virtual pad) and its answer.
#include <limits.h>
#include <stdio.h>

#include <stdlib.h>

#include <chrono>
#include <string>
#include <vector>

#include "command.h"
#include "link/status_names.h"
#include "pdvkit/pad_handle.h"
#include "pdvkit/pinpad.h"
#include "pinpad_progress.h"
#include "pinpad_signals.h"
#include "pinpad_trace_output.h"
#include "platform.h"
#include "platform/network_name.h"
#include "platform/platform.h"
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
    "comes, until the end of the input. Give the pad with --port, --device or --sim.\n"
    "\n"
    "On a terminal, one line on standard error tells what was sent, whether the pad\n"
    "acknowledged it and how long the answer has been awaited; after a failure, a line of hint\n"
    "tells what the trace of the exchange points at.\n"
    "\n"
    "Exit status:\n"
    "  0    every exchange ended in ppOk\n"
    "  1    an exchange ended in another status\n"
    "  2    bad usage\n"
    "  3    the port did not open\n"
    "  129  the terminal closed (SIGHUP): the command was cancelled, the run ended\n"
    "  130  Ctrl-C (SIGINT): the command was cancelled, the run ended\n"
    "  143  SIGTERM: the command was cancelled, the run ended\n"
    "  128+N  the run was ended by signal N\n"
    "\n"
    "Options:\n";
const char kUsageOptions[] =
    "  --timeout MS   wait this long for the answer to begin (default 2000; 0: read no answer)\n"
    "  --trace        print the line traffic, as the library traces it (PDVKIT_TRACE)\n"
    "  --trace-file FILE  append that trace to FILE as well\n"
    "  --json         print one JSON object a line for each exchange, with the keys pad,\n"
    "                 command, status, status_name, answer (null unless ppOk), length and ms\n"
    "                 (the trace, if asked for, goes to standard error)\n"
    "                 (a port that does not open: one object with error, reason,\n"
    "                 system_error and message)\n"
    "  --session      read the commands from standard input, as COMMAND '-' does\n"
    "  --quiet        no progress line, prompt or hint, even on a terminal\n"
    "  -h, --help     print this help and exit\n"
    "\n"
    "Virtual pad options (with --sim):\n";
const std::string kUsage = std::string(kUsageHead) + kPortHelp + sim_option_line() + kUsageOptions +
                           sim_options_help() + "\nExamples:\n" + kPinpadExamples;

// The exit statuses.
constexpr int kAllOk = 0;
constexpr int kOtherStatus = 1;
constexpr int kBadUsage = 2;
constexpr int kNotOpen = 3;

// What an exchange gave, as the command prints it.
struct Exchange {
  std::string command;
  uint16_t status = 0;
  std::string answer;  // when status is ppOk and an answer was read
  bool answered = false;
  long ms = 0;
};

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

// How the results are shown.
struct Shown {
  std::string pad_name;
  bool json = false;
  bool session = false;
  bool hints = true;         // a line of hint after a failure
  FILE *trace_out = stdout;  // where --trace prints
};

// The exchanges over one open pad, a single command's and a session's alike.
class PadExchanges {
 public:
  PadExchanges(pdvkit_pad *pad, SimHook *sim, TraceOutput *trace, ProgressLine *progress,
               const Shown &shown, unsigned long timeout)
      : pad_(pad),
        sim_(sim),
        trace_(trace),
        progress_(progress),
        shown_(shown),
        timeout_(timeout) {}
  ~PadExchanges() { close(); }

  // Sends `command` and prints its result and, after a failure, its hint; with `close_after`
  // the pad is closed first, so that the trace printed before the result holds the close.
  void send(const std::string &command, bool close_after) {
    watch_.begin(printable(command), timeout_);
    trace_->follow(shown_.trace_out, &watch_, progress_);
    const Exchange done = exchange(command);
    // The follower stops before anything else reads the trace: it and this thread share the
    // reading position and the lines read.
    trace_->stop_following();
    if (close_after) close();
    trace_->read_new(shown_.trace_out, true);
    print_exchange(done);
    all_ok_ = all_ok_ && done.status == PDVKIT_PP_OK;
    const std::string lines = trace_->take_lines();
    const std::string hint = shown_.hints ? failure_hint(done.status, lines, timeout_) : "";
    if (!hint.empty()) print(stderr, "pdvkit pinpad: %s\n", hint.c_str());
  }
  // A command the CLI did not send counts as a failure.
  void refused() { all_ok_ = false; }
  // Closes the pad and stops the virtual pad, then prints what the trace holds still (the bytes
  // the pad sent after the last exchange).
  void close() {
    if (pad_ == nullptr) return;
    set_signal_pad(nullptr);
    pdvkit_pad_close(pad_);
    pad_ = nullptr;
    sim_->stop();
    trace_->read_new(shown_.trace_out, true);
  }
  bool all_ok() const { return all_ok_; }

 private:
  Exchange exchange(const std::string &command) {
    Exchange done;
    done.command = command;
    char answer[256] = {0};
    uint8_t length = 0;
    const auto began = std::chrono::steady_clock::now();
    {
      const SignalCanceller canceller(pad_);
      done.status = pdvkit_pad_command(pad_, command.c_str(), answer,
                                       static_cast<uint32_t>(timeout_), &length);
    }
    done.ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - began)
                                    .count());
    done.answered = done.status == PDVKIT_PP_OK && timeout_ != 0;
    if (done.answered) done.answer.assign(answer, length);
    return done;
  }

  void print_exchange(const Exchange &done) const {
    if (shown_.json) {
      print(stdout,
            "{\"pad\": %s, \"command\": %s, \"status\": %u, \"status_name\": %s, "
            "\"answer\": %s, \"length\": %zu, \"ms\": %ld}\n",
            json_string(shown_.pad_name).c_str(), json_string(done.command, true).c_str(),
            static_cast<unsigned>(done.status),
            json_string(pdvkit::status_name(done.status)).c_str(),
            done.answered ? json_string(done.answer, true).c_str() : "null", done.answer.size(),
            done.ms);
    } else {
      if (shown_.session) print(stdout, "command: %s\n", printable(done.command).c_str());
      print(stdout, "status: %s (0x%04X)\n", pdvkit::status_name(done.status), done.status);
      if (done.answered) {
        print(stdout, "answer: %s\n", printable(done.answer).c_str());
        print(stdout, "length: %zu\n", done.answer.size());
      }
    }
    fflush(stdout);
  }

  pdvkit_pad *pad_;
  SimHook *sim_;
  TraceOutput *trace_;
  ProgressLine *progress_;
  const Shown shown_;
  const unsigned long timeout_;
  ExchangeWatch watch_;
  bool all_ok_ = true;
};

// The reason of pdvkit_open_error as its constant names it, less PDVKIT_OPEN_.
const char *open_reason_name(int reason) {
  static const char *const kNames[] = {"OK",           "NOT_FOUND",    "ACCESS_DENIED",
                                       "BUSY",         "NOT_SERIAL",   "SETTINGS_REFUSED",
                                       "BAD_ARGUMENT", "NO_RESOURCES", "OTHER"};
  return reason >= 0 && reason <= PDVKIT_OPEN_OTHER ? kNames[reason] : "OTHER";
}

// A port that did not open: the library's reason on one line, and with --json a document too. The
// hint names the port list, which has no pads behind a device server (`network`).
int report_not_open(bool json, bool network) {
  char message[PDVKIT_OPEN_MESSAGE_MAX];
  const int reason = pdvkit_open_error(message, sizeof message);
  const int system_error = pdvkit_open_system_error();
  const char *hint = network                           ? ""
                     : reason == PDVKIT_OPEN_NOT_FOUND ? " (pdvkit ports lists the serial ports)"
                     : reason == PDVKIT_OPEN_BUSY      ? " (pdvkit ports shows the ports in use)"
                                                       : "";
  if (json) {
    print(stdout, "{\"error\": \"open\", \"reason\": %s, \"system_error\": %d, \"message\": %s}\n",
          json_string(open_reason_name(reason)).c_str(), system_error,
          json_string(message).c_str());
    fflush(stdout);
  }
  print_utf8(stderr, "pdvkit pinpad: %s%s\n", message, hint);  // the library's text is UTF-8
  return kNotOpen;
}

int run_pinpad(const ParsedArgs &args) {
  std::string port_text, device, timeout_text;
  const bool have_port = args.value("port", &port_text);
  const bool have_device = args.value("device", &device);
  const bool have_timeout = args.value("timeout", &timeout_text);
  const bool use_sim = args.has("sim");
  const bool trace = args.has("trace");
  const bool json = args.has("json");
  const bool quiet = args.has("quiet");
  std::string trace_file;
  const bool have_trace_file = args.value("trace-file", &trace_file);
  if (int(have_port) + int(have_device) + int(use_sim) > 1) {
    return fail(kName, "give one of --port, --device and --sim");
  }
  if (!have_port && !have_device && !use_sim) {
    return fail(kName, no_pad_given());
  }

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
  Shown shown;
  shown.pad_name = "virtual PIN pad";
  if (have_device) {
    shown.pad_name = device;
  } else if (have_port) {
    // The device the library will open for this port, named by the library's own rule.
    char named[PATH_MAX];
    const bool known =
        pdvkit::platform::port_device_name(static_cast<uint8_t>(port), named, sizeof named);
    shown.pad_name = "COM" + std::to_string(port) + " = " + (known ? named : "(no device)");
  }
  shown.json = json;
  shown.session = session;
  shown.hints = !quiet;
  // JSON lines stay JSON: the trace goes beside them, on standard error.
  shown.trace_out = json ? stderr : stdout;

  // A person at a terminal sees the exchange as it goes, and a prompt for a session's commands.
  // The progress line outlives the trace's reader, which clears it when it stops.
  const bool person = !quiet && is_terminal(stderr);
  ProgressLine progress(person && !json);
  cancel_on_signals();
  TraceOutput trace_output;
  if ((trace || have_trace_file || !quiet) && !trace_output.start(trace, trace_file)) {
    return kBadUsage;
  }

  std::string sim_device;
  if (use_sim && !sim.start(&sim_device, &error)) {
    print(stderr, "pdvkit pinpad: virtual pad: %s\n", error.c_str());
    return kNotOpen;
  }
  if (!json) {
    print(stdout, "pad: %s\n", shown.pad_name.c_str());
    fflush(stdout);
  }

  // The library opens the device by its name and says why it did not open; nothing else looks
  // at the device, which another program may hold.
  pdvkit_pad *pad = have_port
                        ? pdvkit_pad_open(static_cast<int>(port))
                        : pdvkit_pad_open_device(use_sim ? sim_device.c_str() : device.c_str());
  if (pad == nullptr) {
    sim.stop();
    return report_not_open(json, have_device && pdvkit::platform::is_network_name(device.c_str()));
  }
  set_signal_pad(pad);
  PadExchanges exchanges(pad, &sim, &trace_output, &progress, shown, timeout);
  if (!session) {
    if (signal_received() == 0) exchanges.send(command, true);
  } else {
    const bool prompt = person && is_terminal(stdin);
    std::string next;
    for (;;) {
      if (prompt) write_stderr_now("> ", 2);
      // A signal ends a read of standard input (EINTR) and the session with it.
      if (!read_command(&next) || signal_received() != 0) break;
      if (next.empty()) continue;
      if (next.size() > kLongestCommand) {
        print(stderr, "pdvkit pinpad: %s; not sent\n", command_too_long().c_str());
        exchanges.refused();
        continue;
      }
      exchanges.send(next, false);
      if (signal_received() != 0) break;
    }
    if (prompt) write_stderr_now("\n", 1);
    exchanges.close();
  }
  return exchanges.all_ok() ? kAllOk : kOtherStatus;
}

// A signal cancels the command and ends the run in order: the result printed, the pad closed and
// its trace read, the temporary trace removed; then the process ends as the signal would.
int run(const ParsedArgs &args) {
  const int status = run_pinpad(args);
  if (signal_received() != 0) end_as_signal(signal_received());
  return status;
}

// Its own options and, where it is built, the virtual pad's.
std::vector<OptionRule> pinpad_options() {
  std::vector<OptionRule> options = {
      {"port", true},    {"device", true},   {"sim", false},
      {"timeout", true}, {"trace", false},   {"trace-file", true},
      {"json", false},   {"session", false}, {"quiet", false},
  };
  const std::vector<OptionRule> sim = sim_option_specs();
  options.insert(options.end(), sim.begin(), sim.end());
  return options;
}

}  // namespace

PDVKIT_COMMAND(kName, "send commands to a PIN pad (or the virtual pad) and show the answers",
               kUsage.c_str(), pinpad_options(), run);

}  // namespace pdvkit_cli
