// Serial transport figures over a pseudo-terminal: how soon a byte from the line reaches the ring
// buffer, and how often the reader thread wakes on an idle port; and what the platform-family
// test costs a call.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "pdvkit/host.h"
#include "pdvkit/transport.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t kPort = 99;

// The far side of the line; the port opens the slave through PDVKIT_COM99.
int OpenFarSide() {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  setenv("PDVKIT_COM99", ptsname(master), 1);
  return master;
}

std::set<std::string> Tasks() {
  std::set<std::string> names;
  std::thread([] {}).join();  // any helper thread of the runtime is there before we look
  DIR *dir = opendir("/proc/self/task");
  while (dir != nullptr) {
    dirent *entry = readdir(dir);
    if (entry == nullptr) break;
    if (entry->d_name[0] != '.') names.insert(entry->d_name);
  }
  if (dir != nullptr) closedir(dir);
  return names;
}

// Voluntary plus involuntary context switches of one thread.
long long ContextSwitches(const std::string &tid) {
  std::ifstream status("/proc/self/task/" + tid + "/status");
  std::string line;
  long long total = 0;
  while (std::getline(status, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
        line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
      total += std::stoll(line.substr(line.find(':') + 1));
    }
  }
  return total;
}

double Percentile(std::vector<double> samples, double fraction) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  size_t index = static_cast<size_t>(fraction * static_cast<double>(samples.size() - 1) + 0.5);
  return samples[std::min(index, samples.size() - 1)];
}

// One byte written on the far side, until a consumer waiting on the ring buffer has it.
void BM_ByteToRingBuffer(benchmark::State &state) {
  const int far_side = OpenFarSide();
  RingBuffer ring(512, 0);
  SerialPort port;
  if (far_side < 0 || port.Open(kPort, 1200, 7, 2, 0, &ring, 512, 512) != 1) {
    state.SkipWithError("no pty");
    return;
  }
  std::vector<double> micros;
  const uint32_t one = 1;
  uint8_t byte = 0;
  for (auto _ : state) {
    const uint8_t out = static_cast<uint8_t>(micros.size());
    const Clock::time_point start = Clock::now();
    if (write(far_side, &out, 1) != 1) {
      state.SkipWithError("write failed");
      break;
    }
    if (ring.Wait(1000) != 1 || ring.Read(one, &byte) != 1) {
      state.SkipWithError("byte lost");
      break;
    }
    const double elapsed = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    state.SetIterationTime(elapsed / 1e6);
    micros.push_back(elapsed);
  }
  state.counters["median_us"] = Percentile(micros, 0.5);
  state.counters["p99_us"] = Percentile(micros, 0.99);
  port.Close();
  close(far_side);
}
BENCHMARK(BM_ByteToRingBuffer)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

// The reader thread's wake-ups per second while the port is open and the line is quiet.
void BM_IdleReaderWakeups(benchmark::State &state) {
  const int far_side = OpenFarSide();
  const std::set<std::string> before = Tasks();
  SerialPort port;
  if (far_side < 0 || port.Open(kPort, 1200, 7, 2, 0, nullptr, 512, 512) != 1) {
    state.SkipWithError("no pty");
    return;
  }
  std::string reader;
  for (const std::string &tid : Tasks()) {
    if (before.count(tid) == 0) reader = tid;
  }
  constexpr int kSeconds = 3;
  long long switches = 0;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let Open's start-up settle
    const long long start = ContextSwitches(reader);
    std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
    switches = ContextSwitches(reader) - start;
  }
  state.counters["wakeups_per_s"] = static_cast<double>(switches) / kSeconds;
  port.Close();
  close(far_side);
}
BENCHMARK(BM_IdleReaderWakeups)->Iterations(1)->Unit(benchmark::kMillisecond);

// The version word it looks at cannot change within a process, so the system is asked once.
void BM_IsNT(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(IsNT());
}
BENCHMARK(BM_IsNT);

}  // namespace

BENCHMARK_MAIN();
