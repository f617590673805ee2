// pdvkit pinpad: one command to a PIN pad (a real one, or the built-in virtual pad) and its answer.
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <string>

#include "command.h"
#include "pdvkit/pinpad.h"
#include "sim_hook.h"

namespace pdvkit_cli {
namespace {

constexpr char kName[] = "pinpad";
// The port number the CLI gives a device named by path (through PDVKIT_COM255).
constexpr int kDevicePort = 255;

const char kUsageHead[] =
    "usage: pdvkit pinpad [--port N | --device PATH | --sim] [--timeout MS] [--trace]\n"
    "                     [PAD OPTIONS] COMMAND\n"
    "\n"
    "Sends COMMAND to a PIN pad, waits for its answer and prints the status, the answer and its\n"
    "length. Exits with 0 when the status is ppOk, 1 on any other status, 2 on bad usage.\n"
    "\n"
    "  --port N       the pad on COM port N (PDVKIT_COM<N>, else /dev/ttyS<N-1>)\n"
    "  --device PATH  the pad on the terminal device PATH\n"
    "  --sim          the built-in virtual PIN pad (the default)\n"
    "  --timeout MS   wait this long for the answer to begin (default 2000; 0: read no answer)\n"
    "  --trace        print the line traffic (virtual pad only)\n"
    "\n"
    "Virtual pad options (with --sim):\n";
const char kUsageTail[] =
    "\n"
    "example: pdvkit pinpad --sim --trace A1\n";
const std::string kUsage = std::string(kUsageHead) + sim_options_help() + kUsageTail;

const char *status_name(uint16_t status) {
  switch (status) {
    case PDVKIT_PP_OK:
      return "ppOk";
    case PDVKIT_PP_WRITE_FAILED:
      return "ppWriteFailed";
    case PDVKIT_PP_NO_ANSWER:
      return "ppNoAnswer";
    case PDVKIT_PP_NAK_RECEIVED:
      return "ppNakReceived";
    default:
      return "unknown";
  }
}

std::string printable(const char *text, size_t length) {
  std::string out;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

bool parse_number(const std::string &text, unsigned long limit, unsigned long *value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *value = strtoul(text.c_str(), nullptr, 10);
  return text.size() <= 10 && *value <= limit;
}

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
  if (int(have_port) + int(have_device) + int(sim_flag) > 1) {
    return fail(kName, "give one of --port, --device and --sim");
  }
  const bool use_sim = !have_port && !have_device;

  unsigned long port = kDevicePort;
  if (have_port && !parse_number(port_text, 255, &port)) {
    return fail(kName, "--port wants a number from 0 to 255, not '" + port_text + "'");
  }
  unsigned long timeout = 2000;
  if (have_timeout && !parse_number(timeout_text, 0xFFFFFFFFul, &timeout)) {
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

  if (have_device) {
    setenv(("PDVKIT_COM" + std::to_string(kDevicePort)).c_str(), device.c_str(), 1);
  }
  const auto origin = std::chrono::steady_clock::now();
  if (use_sim) {
    std::string sim_device;
    if (!sim.start(&sim_device, &error)) return fail(kName, "virtual pad: " + error);
    setenv(("PDVKIT_COM" + std::to_string(kDevicePort)).c_str(), sim_device.c_str(), 1);
  }
  if (trace && !use_sim) {
    fprintf(stderr, "pdvkit pinpad: --trace shows the line of the virtual pad only\n");
  }

  if (VerifoneOpen(static_cast<int32_t>(port)) == nullptr) {
    fprintf(stderr, "pdvkit pinpad: out of memory\n");
    return 1;
  }
  char answer[256] = {0};
  uint8_t length = 0;
  const uint16_t status =
      VerifoneComando(&command[0], answer, static_cast<uint32_t>(timeout), &length);
  VerifoneClose();

  const std::string line_trace = sim.stop(origin);
  if (trace) fputs(line_trace.c_str(), stdout);
  printf("status: %s (0x%04X)\n", status_name(status), status);
  if (status == PDVKIT_PP_OK && timeout != 0) {
    printf("answer: %s\n", printable(answer, length).c_str());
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
