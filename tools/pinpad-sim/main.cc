// pinpad-sim: a virtual PIN pad on a pseudo-terminal, for programs that use the library without
// the hardware.
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/bounded_file.h"
#include "common/options.h"
#include "common/pad_options.h"
#include "pinpad-sim/pad_trace.h"
#include "pinpad-sim/replay_pad.h"
#include "platform/posix/retry.h"
#include "platform/trace_file.h"
#include "sim/virtual_pinpad.h"

namespace {

// Parses the options, then builds either a virtual pad from the pad options or a replay pad from a
// recorded trace, and hands it to serve, which works for both through start, device_path and stop.
// serve either waits for a stop signal or runs a child program that finds the device through its
// environment. The exit status is the child's when there is one, and 2 for bad options or a pad
// that cannot be set up.
const char kUsage[] =
    "Usage: pinpad-sim [OPTIONS] [--] [PROGRAM [ARGS...]]\n"
    "\n"
    "Serves a virtual PIN pad on a pseudo-terminal. Without a program it prints the device path\n"
    "and serves until interrupted; with one it runs the program with PDVKIT_COM<N> set to the\n"
    "device and exits with the program's status.\n"
    "\n"
    "Options:\n"
    "  --port N           the port number the program uses (PDVKIT_COM<N>; default 1)\n"
    "  --trace            print the line traffic on standard error at the end, in the lines of\n"
    "                     the library's trace (pdvkit trace and --replay read it)\n"
    "  --replay FILE      play the pad's side of a trace that PDVKIT_TRACE recorded: each command\n"
    "                     gets what the pad answered it there, with the recorded pauses (the\n"
    "                     options below do not apply)\n"
    "  --speed X          with --replay, play the pauses X times as fast (default 1)\n"
    "  --version          print the version and exit\n"
    "  -h, --help         print this help and exit\n"
    "\n"
    "Virtual pad options:\n";

// A trace to replay is read whole; the library's files are 10 MB unless told otherwise.
constexpr size_t kLargestReplayFile = size_t{256} << 20;

// Returns the exit status for the caller to pass on, so a refusal is one return statement.
int fail(const std::string &message) {
  fprintf(stderr, "pinpad-sim: %s\n", message.c_str());
  return 2;
}

// Serves `pad` until interrupted, or runs `program` with PDVKIT_COM<port> set to its device and
// returns the program's exit status.
template <typename Pad>
int serve(Pad &pad, std::vector<std::string> &program, unsigned long port) {
  // Block the stop signals before the serving thread starts, so only sigwait sees them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  if (program.empty()) pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  pad.start();

  int status = 0;
  if (program.empty()) {
    printf("%s\n", pad.device_path().c_str());
    fflush(stdout);
    int received = 0;
    sigwait(&stop_signals, &received);
  } else {
    const std::string variable = "PDVKIT_COM" + std::to_string(port);
    setenv(variable.c_str(), pad.device_path().c_str(), 1);
    pid_t child = fork();
    if (child < 0) return fail(std::string("fork: ") + strerror(errno));
    if (child == 0) {
      std::vector<char *> argv_child;
      argv_child.reserve(program.size() + 1);
      for (std::string &a : program) argv_child.push_back(&a[0]);
      argv_child.push_back(nullptr);
      execvp(argv_child[0], argv_child.data());
      fprintf(stderr, "pinpad-sim: cannot run %s: %s\n", argv_child[0], strerror(errno));
      _exit(127);
    }
    int wait_status = 0;
    pdvkit::platform::retry_on_eintr([&] { return waitpid(child, &wait_status, 0); });
    status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  }
  pad.stop();
  return status;
}

// pinpad-sim --replay FILE: the pad's side of a recorded trace.
int replay(const std::string &file, double speed, std::vector<std::string> &program,
           unsigned long port) {
  std::string text;
  const pdvkit_tools::FileRead read =
      pdvkit_tools::read_bounded_file(file, kLargestReplayFile, &text);
  if (read != pdvkit_tools::FileRead::kOk) {
    return fail("--replay " + file + " " +
                pdvkit_tools::file_read_problem(read, kLargestReplayFile));
  }
  pdvkit_tools::ReplayScript script = pdvkit_tools::parse_replay_trace(text);
  // Without a recorded command there is nothing to answer, so the file is refused before a pad is
  // made.
  if (script.responses.empty()) return fail(file + " holds no command packet of a trace");
  pdvkit_tools::ReplayPad pad(std::move(script), speed);
  if (!pad.ok()) return fail(pad.error());
  return serve(pad, program, port);
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<pdvkit_tools::OptionRule> rules = {
      {"replay", true}, {"speed", true}, {"port", true}, {"trace", false}, {"version", false}};
  const std::vector<pdvkit_tools::OptionRule> &pad_rules = pdvkit_tools::pad_option_rules();
  // The pad's own options join the list so that one parse covers both sets.
  rules.insert(rules.end(), pad_rules.begin(), pad_rules.end());
  pdvkit_tools::ParsedArgs args;
  // The first word that is not an option begins the program to run, as after "--".
  if (!pdvkit_tools::parse_args("pinpad-sim", std::vector<std::string>(argv + 1, argv + argc),
                                rules, pdvkit_tools::OptionOrder::kOptionsFirst, &args)) {
    return 2;
  }
  // Help and version are answered before any value is checked, so they work beside a bad --speed
  // or --port.
  if (args.help) {
    printf("%s%s", kUsage, pdvkit_tools::kPadOptionsHelp);
    return 0;
  }
  if (args.has("version")) {
    printf("pinpad-sim %s\n", PDVKIT_VERSION_TEXT);
    return 0;
  }
  std::vector<std::string> program = args.operands;
  pdvkit_tools::PadConfig config;
  std::string error;
  if (!pdvkit_tools::take_pad_options(args, &config, &error)) return fail(error);
  std::string replay_file, speed_text, port_text;
  const bool have_replay = args.value("replay", &replay_file);
  const bool have_speed = args.value("speed", &speed_text);
  const bool have_port = args.value("port", &port_text);
  const bool trace = args.has("trace");

  double speed = 1.0;
  if (have_speed) {
    char *end = nullptr;
    speed = strtod(speed_text.c_str(), &end);
    // Empty text needs its own test, as strtod then leaves `end` on the terminator. "2x" fails
    // because `end` stops at the x, and the negated range also refuses "nan", for which both
    // comparisons are false.
    if (speed_text.empty() || *end != '\0' || !(speed >= 0.01 && speed <= 1000)) {
      return fail("--speed wants a number from 0.01 to 1000, not '" + speed_text + "'");
    }
  }
  unsigned long port = 1;
  // 255 is the limit given to the parser; 0 is a whole number too, so it is ruled out separately.
  // Without --port the default of 1 stands.
  if (have_port && (!pdvkit_tools::parse_whole_number(port_text, 255, &port) || port < 1)) {
    return fail("--port wants a number from 1 to 255, not '" + port_text + "'");
  }

  if (have_replay) {
    // A replay takes its answers from the recording, so pad options beside it are refused, not
    // silently ignored.
    if (!config.reactions.empty() || !config.transmissions.empty() || !config.replies.empty()) {
      return fail("the pad's options do not apply to --replay");
    }
    return replay(replay_file, speed, program, port);
  }
  pdvkit_sim::VirtualPinPad pad(config.options);
  if (!pad.ok()) return fail(pad.error());
  pdvkit_tools::configure_pad(pad, config);
  // The two clocks are read back to back, before serving starts, so that they name the same
  // moment: a steady time minus `origin`, added to the wall time, gives the time of day.
  const auto origin = std::chrono::steady_clock::now();
  const uint64_t origin_wall_us = pdvkit::platform::wall_clock_us();
  const int status = serve(pad, program, port);
  // Written after the program has ended, so the trace does not mix with what the program prints on
  // standard error.
  if (trace) {
    fputs(pdvkit_tools::format_pad_trace(pad.events(), origin, origin_wall_us,
                                         static_cast<uint32_t>(getpid()),
                                         static_cast<unsigned>(port), pad.device_path())
              .c_str(),
          stderr);
  }
  return status;
}
