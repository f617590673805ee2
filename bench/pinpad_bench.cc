// The PIN pad link against the virtual pad over a pseudo-terminal: the command's round trip to
// its ACK, a whole exchange up to the host's ACK of the answer, and 16 pads driven at once; and,
// for comparison, a bare one-byte echo over a pseudo-terminal with no library in between.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "pdvkit/pinpad.h"
#include "pdvkit/pinpad_protocol.hpp"
#include "sim/virtual_pinpad.h"

namespace {

using Clock = std::chrono::steady_clock;

// The environment is read when a pad opens its port; threads set it and open one at a time.
std::mutex g_open_mutex;

struct Line {
  pdvkit_sim::VirtualPinPad pad;
  std::unique_ptr<VERProtPinPad> pinpad;
};

std::unique_ptr<Line> OpenLine(int port, bool answers) {
  std::unique_ptr<Line> line(new Line);
  if (!line->pad.ok()) return nullptr;
  pdvkit_sim::Script script;
  script.answers = answers;
  line->pad.set_default_script(script);
  line->pad.start();
  std::lock_guard<std::mutex> hold(g_open_mutex);
  setenv(("PDVKIT_COM" + std::to_string(port)).c_str(), line->pad.device_path().c_str(), 1);
  line->pinpad.reset(new VERProtPinPad(static_cast<uint8_t>(port)));
  return line;
}

void ReportPercentiles(benchmark::State &state, std::vector<double> &us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

// Sends A1 on the line of COM `port` once per iteration; the round trip of each Send, in
// microseconds. Empty when the line could not be opened or a Send failed.
std::vector<double> TimeSends(benchmark::State &state, int port) {
  std::vector<double> us;
  std::unique_ptr<Line> line = OpenLine(port, false);
  if (!line) {
    state.SkipWithError("no pseudo-terminal");
    return us;
  }
  for (auto _ : state) {
    char command[] = "A1";
    const Clock::time_point start = Clock::now();
    if (line->pinpad->Send(command) != ppOk) {
      state.SkipWithError("Send failed");
      break;
    }
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (us.size() % 1024 == 0) line->pad.clear_events();
  }
  return us;
}

// Send of A1 to a pad that ACKs at once: packet out, ACK back into the ring buffer, read.
void BM_SendToAck(benchmark::State &state) {
  std::vector<double> us = TimeSends(state, 100);
  ReportPercentiles(state, us);
}
BENCHMARK(BM_SendToAck)->UseRealTime();

// VerifoneComando of A1 with its answer OK, timed from the call to the host's ACK of the answer
// as the pad receives it: the whole exchange without the fixed 500 ms pause that follows.
void BM_ComandoUpToAck(benchmark::State &state) {
  pdvkit_sim::VirtualPinPad pad;
  if (!pad.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  pad.start();
  setenv("PDVKIT_COM101", pad.device_path().c_str(), 1);
  VerifoneOpen(101);
  std::vector<double> us;
  for (auto _ : state) {
    pad.clear_events();
    char command[] = "A1";
    char answer[256];
    uint8_t length = 0;
    const Clock::time_point start = Clock::now();
    if (VerifoneComando(command, answer, 2000, &length) != ppOk) {
      state.SkipWithError("VerifoneComando failed");
      break;
    }
    Clock::time_point ack;
    for (const pdvkit_sim::LineEvent &e : pad.events()) {
      if (e.from_host && e.byte == pdvkit_sim::kACK) ack = e.when;
    }
    const double exchange = std::chrono::duration<double, std::micro>(ack - start).count();
    state.SetIterationTime(exchange / 1e6);
    us.push_back(exchange);
  }
  VerifoneClose();
  ReportPercentiles(state, us);
}
BENCHMARK(BM_ComandoUpToAck)->UseManualTime()->Iterations(20);

// The longest command, 509 characters, against a pad on a line at its real 1200 baud (8.33 ms a
// character both ways), from the call to the moment Send returns on the pad's ACK; beside it the
// packet's line time, 512 characters of 10 bits.
void BM_LongestCommandAtLineSpeed(benchmark::State &state) {
  pdvkit_sim::PadOptions paced;
  paced.paced = true;
  pdvkit_sim::VirtualPinPad pad(paced);
  if (!pad.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  pdvkit_sim::Script script;
  script.answers = false;
  pad.set_default_script(script);
  pad.start();
  setenv("PDVKIT_COM102", pad.device_path().c_str(), 1);
  VERProtPinPad pinpad(102);
  std::string command(509, 'C');
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    if (pinpad.Send(&command[0]) != ppOk) {
      state.SkipWithError("Send failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.counters["line_time_ms"] = 512 * 10 * 1000.0 / 1200;
  state.counters["packets"] = static_cast<double>(pad.packets_received().size());
}
BENCHMARK(BM_LongestCommandAtLineSpeed)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// One pad per thread, each on its own pseudo-terminal: commands per second in all, for 1, 4 and 16.
void BM_PadsInParallel(benchmark::State &state) {
  std::vector<double> us = TimeSends(state, 110 + state.thread_index());
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) ReportPercentiles(state, us);
}
BENCHMARK(BM_PadsInParallel)->Threads(1)->Threads(4)->Threads(16)->UseRealTime();

// What the pseudo-terminal itself costs: one byte written on the slave, echoed by a thread on the
// master, read back; no pad, no library. Its growth with the number of lines is the kernel's (a
// pty hands its data over through worker threads that all ptys share).
void BM_PtyEchoBaseline(benchmark::State &state) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    state.SkipWithError("no pseudo-terminal");
    if (master >= 0) close(master);
    return;
  }
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  if (slave < 0) {
    state.SkipWithError("no pseudo-terminal");
    close(master);
    return;
  }
  for (int fd : {master, slave}) {
    termios t;
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
  }
  auto wait_readable = [](int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 1000) == 1;
  };
  std::thread echo([&] {
    char c;
    while (wait_readable(master) && read(master, &c, 1) == 1 && c != 0) {
      if (write(master, &c, 1) != 1) break;
    }
  });
  std::vector<double> us;
  for (auto _ : state) {
    char c = 'x';
    const Clock::time_point start = Clock::now();
    if (write(slave, &c, 1) != 1 || !wait_readable(slave) || read(slave, &c, 1) != 1) {
      state.SkipWithError("echo lost");
      break;
    }
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  // A NUL ends the echo thread; if it cannot be written, the thread ends once the line has been
  // quiet for a second.
  const char stop = 0;
  const ssize_t sent = write(slave, &stop, 1);
  (void)sent;
  echo.join();
  close(slave);
  close(master);
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) ReportPercentiles(state, us);
}
BENCHMARK(BM_PtyEchoBaseline)->Threads(1)->Threads(4)->Threads(16)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
