// pdvkit pinpad: one command to a PIN pad (a real one, or the built-in virtual pad) and its answer.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "command.h"
#include "device_permissions.h"
#include "link/status_names.h"
#include "pdvkit/pad_handle.h"
#include "pdvkit/pinpad.h"
#include "platform/platform.h"
#include "sim_hook.h"

namespace pdvkit_cli {
namespace {

constexpr char kName[] = "pinpad";
// The port number the CLI gives a device named by path (through PDVKIT_COM255).
constexpr int kDevicePort = 255;

const char kUsageHead[] =
    "usage: pdvkit pinpad [--port N | --device PATH | --sim] [--timeout MS] [--trace]\n"
    "                     [--trace-file FILE] [PAD OPTIONS] COMMAND\n"
    "\n"
    "Sends COMMAND to a PIN pad, waits for its answer and prints the status, the answer and its\n"
    "length; the first line names the pad. Exits with 0 when the status is ppOk, 1 on any other\n"
    "status or when the port does not open, 2 on bad usage.\n"
    "\n"
    "  --port N       the pad on COM port N (PDVKIT_COM<N>, else /dev/ttyS<N-1>)\n"
    "  --device PATH  the pad on the terminal device PATH\n"
    "  --sim          the built-in virtual PIN pad (the default)\n"
    "  --timeout MS   wait this long for the answer to begin (default 2000; 0: read no answer)\n"
    "  --trace        print the line traffic, as the library traces it (PDVKIT_TRACE)\n"
    "  --trace-file FILE  append that trace to FILE as well\n"
    "\n"
    "Virtual pad options (with --sim):\n";
const char kUsageTail[] =
    "\n"
    "example: pdvkit pinpad --sim --trace A1\n";
const std::string kUsage = std::string(kUsageHead) + sim_options_help() + kUsageTail;

// The library's own trace of the exchange: PDVKIT_TRACE names --trace-file, or a file of the
// CLI's own that is printed and removed at the end.
class TraceOutput {
 public:
  ~TraceOutput() {
    if (!temporary_.empty()) unlink(temporary_.c_str());
  }
  // Points the library at the trace file. When there can be none, says so on one line and the
  // exchange goes on untraced, as the library's would.
  void start(bool print, const std::string &file) {
    print_ = print;
    std::string path = file;
    if (path.empty()) {
      char name[] = "/tmp/pdvkit-trace-XXXXXX";
      const int fd = mkstemp(name);
      if (fd < 0) return complain(name);
      close(fd);
      path = temporary_ = name;
    } else {
      // The library stays silent when its file fails; the CLI says so, once.
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      if (fd < 0) return complain(path);
      close(fd);
    }
    printed_from_ = file_size(path);
    path_ = path;
    setenv("PDVKIT_TRACE", path.c_str(), 1);
  }
  // Prints what this run added to the trace, when asked to.
  void finish() {
    if (!print_ || path_.empty()) return;
    FILE *in = fopen(path_.c_str(), "rb");
    if (in == nullptr) return;
    if (printed_from_ > 0) fseek(in, printed_from_, SEEK_SET);
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) fwrite(buffer, 1, n, stdout);
    fclose(in);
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
  static void complain(const std::string &path) {
    fprintf(stderr, "pdvkit pinpad: cannot write the trace to %s: %s\n", path.c_str(),
            strerror(errno));
  }

  bool print_ = false;
  std::string path_;
  std::string temporary_;
  long printed_from_ = 0;
};

int run(const Args &input) {
  Args args = input;
  bool bad = false;
  std::string port_text, device, timeout_text;
  const bool have_port = take_option(args, "--port", &port_text, &bad);
  if (bad) return fail(kName, "--port needs a number");
  const bool have_device = take_option(args, "--device", &device, &bad);
  if (bad) return fail(kName, "--device needs a path");
  const bool have_timeout = take_option(args, "--timeout", &timeout_text, &bad);
  if (bad) return fail(kName, "--timeout needs a number of milliseconds");
  const bool sim_flag = take_flag(args, "--sim");
  const bool trace = take_flag(args, "--trace");
  std::string trace_file;
  const bool have_trace_file = take_option(args, "--trace-file", &trace_file, &bad);
  if (bad) return fail(kName, "--trace-file needs a file name");
  if (int(have_port) + int(have_device) + int(sim_flag) > 1) {
    return fail(kName, "give one of --port, --device and --sim");
  }
  const bool use_sim = !have_port && !have_device;

  unsigned long port = kDevicePort;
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

  for (const std::string &arg : args) {
    if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
      return fail(kName, "unknown option '" + arg + "' (see --help)");
    }
  }
  if (args.size() != 1) return fail(kName, "give exactly one COMMAND (see --help)");
  std::string command = args[0];
  if (command.size() > 509) return fail(kName, "a command has at most 509 characters");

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
  if (trace || have_trace_file) trace_output.start(trace, trace_file);

  if (have_device) {
    setenv(("PDVKIT_COM" + std::to_string(kDevicePort)).c_str(), device.c_str(), 1);
  }
  if (use_sim) {
    std::string sim_device;
    if (!sim.start(&sim_device, &error)) return fail(kName, "virtual pad: " + error);
    setenv(("PDVKIT_COM" + std::to_string(kDevicePort)).c_str(), sim_device.c_str(), 1);
  }
  printf("pad: %s\n", pad_name.c_str());
  fflush(stdout);

  pdvkit_pad *pad = pdvkit_pad_open(static_cast<int>(port));
  if (pad == nullptr) {
    sim.stop();
    if (path.empty()) {
      fprintf(stderr, "pdvkit pinpad: COM%lu names no device (set PDVKIT_COM%lu)\n", port, port);
    } else {
      fprintf(stderr, "pdvkit pinpad: cannot open %s: %s\n", path.c_str(),
              open_failure_reason(path).c_str());
    }
    return 1;
  }
  char answer[256] = {0};
  uint8_t length = 0;
  const uint16_t status =
      pdvkit_pad_command(pad, command.c_str(), answer, static_cast<uint32_t>(timeout), &length);
  pdvkit_pad_close(pad);
  sim.stop();

  trace_output.finish();
  printf("status: %s (0x%04X)\n", pdvkit::status_name(status), status);
  if (status == PDVKIT_PP_OK && timeout != 0) {
    printf("answer: %s\n", printable(std::string(answer, length)).c_str());
    printf("length: %u\n", static_cast<unsigned>(length));
  }
  if (status == PDVKIT_PP_WRITE_FAILED && !use_sim) {
    fprintf(stderr, "pdvkit pinpad: the packet could not be written; is the device there?\n");
  }
  return status == PDVKIT_PP_OK ? 0 : 1;
}

}  // namespace

PDVKIT_COMMAND(kName, "send one command to a PIN pad (or the virtual pad) and show the answer",
               kUsage.c_str(), run);

}  // namespace pdvkit_cli
