// One whole exchange with a pad on its local pseudo-terminal, and the same through Debian's
// ser2net on 127.0.0.1 as a raw port and as an RFC 2217 port: open, A1 with its answer, close,
// against the virtual pad at its real 1200-baud pacing. The pty runs first, as the baseline of
// the same run. Each mode reports the median and the spread (slowest less fastest) of:
//   open_ms      the open; a network open includes the 100 ms in which a server whose port is
//                taken closes at once (any BUSY answer of a ser2net that has not yet let its
//                device go is counted in busy, and its time included);
//   to_ack_ms    from the call to the pad's ACK of the command, as the pad puts it on the line;
//   exchange_ms  open, command and close (also the benchmark's time).
// Usage: device_server_bench [--runs=N] [Google Benchmark flags]; N is 10 unless given. The
// program fails when an exchange fails, so that the brief run among the tests keeps it honest.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "network/ser2net_server.h"
#include "pdvkit/pad_handle.h"
#include "sim/packet.h"
#include "sim/virtual_pinpad.h"

#ifndef PDVKIT_SER2NET
#define PDVKIT_SER2NET ""
#endif

namespace {

using Clock = std::chrono::steady_clock;

enum Mode { kPty, kRaw, kRfc2217 };

bool g_failed = false;

double MsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The median and the spread of `ms` as counters `name`_ms and `name`_spread_ms.
void Report(benchmark::State &state, const std::string &name, std::vector<double> ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  const size_t n = ms.size();
  state.counters[name + "_ms"] = n % 2 == 1 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
  state.counters[name + "_spread_ms"] = ms.back() - ms.front();
}

void Fail(benchmark::State &state, const char *why) {
  g_failed = true;
  state.SkipWithError(why);
}

void BM_Exchange(benchmark::State &state, Mode mode) {
  if (mode != kPty && access(PDVKIT_SER2NET, X_OK) != 0) {
    state.SkipWithError("ser2net is not installed (Debian: ser2net)");
    return;
  }
  pdvkit_sim::PadOptions paced;
  paced.paced = true;
  pdvkit_sim::VirtualPinPad pad(paced);
  if (!pad.ok() || !pad.start()) return Fail(state, "no pseudo-terminal");
  std::unique_ptr<network_test::Ser2net> server;
  std::string device = pad.device_path();
  if (mode != kPty) {
    server.reset(new network_test::Ser2net(PDVKIT_SER2NET, device));
    if (!server->ok()) return Fail(state, "ser2net did not start");
    device = server->url(mode == kRfc2217);
  }
  std::vector<double> open_ms, to_ack_ms, exchange_ms;
  int busy = 0;
  for (auto _ : state) {
    // A quiet line, and a server that has let its device go since the last close.
    pad.wait_for_quiet(std::chrono::milliseconds(50), std::chrono::seconds(3));
    if (mode != kPty) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pad.clear_events();

    const Clock::time_point start = Clock::now();
    int busy_answers = 0;
    pdvkit_pad *handle = mode == kPty ? pdvkit_pad_open_device(device.c_str())
                                      : network_test::OpenThroughSer2net(device, &busy_answers);
    const Clock::time_point opened = Clock::now();
    if (handle == nullptr) return Fail(state, "the open failed");
    busy += busy_answers;
    char answer[PDVKIT_PP_ANSWER_MAX + 1] = "";
    uint8_t length = 0;
    const uint16_t status = pdvkit_pad_command(handle, "A1", answer, 2000, &length);
    pdvkit_pad_close(handle);
    const Clock::time_point closed = Clock::now();
    if (status != PDVKIT_PP_OK || std::string(answer, length) != "OK") {
      return Fail(state, "the exchange failed");
    }
    Clock::time_point ack;
    for (const pdvkit_sim::LineEvent &e : pad.events()) {
      if (!e.from_host && e.byte == pdvkit_sim::kACK) {
        ack = e.when;
        break;
      }
    }
    if (ack < opened) return Fail(state, "the pad did not ACK the command");
    state.SetIterationTime(MsBetween(start, closed) / 1000);
    open_ms.push_back(MsBetween(start, opened));
    to_ack_ms.push_back(MsBetween(opened, ack));
    exchange_ms.push_back(MsBetween(start, closed));
  }
  Report(state, "open", open_ms);
  Report(state, "to_ack", to_ack_ms);
  Report(state, "exchange", exchange_ms);
  state.counters["busy"] = busy;
}

}  // namespace

int main(int argc, char **argv) {
  long runs = 10;
  std::vector<char *> args;
  for (int i = 0; i < argc; ++i) {
    if (strncmp(argv[i], "--runs=", 7) == 0) {
      runs = strtol(argv[i] + 7, nullptr, 10);
    } else {
      args.push_back(argv[i]);
    }
  }
  if (runs < 1) runs = 1;
  for (const auto &mode : {std::make_pair("pty", kPty), std::make_pair("raw", kRaw),
                           std::make_pair("rfc2217", kRfc2217)}) {
    benchmark::RegisterBenchmark((std::string("BM_Exchange/") + mode.first).c_str(), BM_Exchange,
                                 mode.second)
        ->Iterations(runs)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return g_failed ? 1 : 0;
}
