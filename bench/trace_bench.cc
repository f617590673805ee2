// What the line trace costs the link: one event formatted (masking, time, hex and names), one
// event through a traced device into a file, with the system calls each line makes, for one
// writer alone and for 24 processes on one file, and the end of an exchange on a port that is not
// traced.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/trace_file.h"
#include "support/quiet_device.h"
#include "trace/card_mask.h"
#include "trace/file_line.h"
#include "trace/pad_events.h"
#include "trace/traced_device.h"

// The system calls the trace file makes, counted while `counting` is set: each wrapper counts
// and calls the C library's own function. Calls from inside the C library are not seen; the
// trace makes none of its file's calls that way.
std::atomic<bool> counting{false};
std::atomic<uint64_t> system_calls{0};

template <typename Function>
Function real(const char *name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void count_call() {
  if (counting.load(std::memory_order_relaxed)) system_calls.fetch_add(1);
}

extern "C" {
int flock(int fd, int operation) {
  static const auto call = real<int (*)(int, int)>("flock");
  count_call();
  return call(fd, operation);
}
int fstat(int fd, struct stat *st) {
  static const auto call = real<int (*)(int, struct stat *)>("fstat");
  count_call();
  return call(fd, st);
}
int lstat(const char *path, struct stat *st) {
  static const auto call = real<int (*)(const char *, struct stat *)>("lstat");
  count_call();
  return call(path, st);
}
int stat(const char *path, struct stat *st) {
  static const auto call = real<int (*)(const char *, struct stat *)>("stat");
  count_call();
  return call(path, st);
}
ssize_t write(int fd, const void *bytes, size_t length) {
  static const auto call = real<ssize_t (*)(int, const void *, size_t)>("write");
  count_call();
  return call(fd, bytes, length);
}
ssize_t writev(int fd, const struct iovec *parts, int count) {
  static const auto call = real<ssize_t (*)(int, const struct iovec *, int)>("writev");
  count_call();
  return call(fd, parts, count);
}
ssize_t pread(int fd, void *out, size_t length, off_t at) {
  static const auto call = real<ssize_t (*)(int, void *, size_t, off_t)>("pread");
  count_call();
  return call(fd, out, length, at);
}
int rename(const char *from, const char *to) {
  static const auto call = real<int (*)(const char *, const char *)>("rename");
  count_call();
  return call(from, to);
}
}

namespace {

using pdvkit::link_text::Direction;
namespace platform = pdvkit::platform;
namespace trace = pdvkit::trace;

std::string Frame(const std::string &text) {
  std::string frame = "\x02" + text + "\x03";
  uint8_t check = 0;
  for (size_t i = 1; i < frame.size(); ++i) check ^= static_cast<uint8_t>(frame[i]);
  return frame + static_cast<char>(check);
}

// The work done for one unit while its port's lock is held, without the write.
void FormatUnit(benchmark::State &state, const std::string &unit) {
  uint8_t copy[trace::kMaxUnit];
  char line[trace::kMaxLine];
  for (auto _ : state) {
    std::copy(unit.begin(), unit.end(), copy);
    trace::mask_card_data(copy, unit.size());
    char time[trace::kTimeText];
    const uint64_t wall_us = platform::wall_clock_us();
    trace::format_time(platform::local_time(wall_us), wall_us / 1000 % 1000, time);
    benchmark::DoNotOptimize(trace::format_traffic_line(time, 4242, "COM1 = /dev/ttyUSB0",
                                                        Direction::kPadToHost, copy, unit.size(),
                                                        line, sizeof line));
  }
}

void BM_FormatCommand(benchmark::State &state) {
  FormatUnit(state, Frame("A1"));
}
BENCHMARK(BM_FormatCommand);

void BM_FormatAnswerWithCard(benchmark::State &state) {
  FormatUnit(state, Frame("00" + std::string(60, 'X') + "4111111111111111=25121010000" +
                          std::string(100, 'Y')));
}
BENCHMARK(BM_FormatAnswerWithCard);

// The whole event: the traced device formats under its lock and appends one line.
void BM_TracedEventToFile(benchmark::State &state) {
  char path[] = "/tmp/pdvkit-trace-bench-XXXXXX";
  const int fd = mkstemp(path);
  if (fd >= 0) close(fd);
  setenv("PDVKIT_TRACE", path, 1);
  setenv("PDVKIT_TRACE_MAX", "1000000000", 1);
  platform::SerialDevice *device =
      trace::trace_device(new pdvkit_test::QuietDevice, "COM1 = /dev/ttyUSB0");
  const std::string command = Frame("A1");
  for (auto _ : state) {
    uint32_t written = 0;
    device->write(reinterpret_cast<const uint8_t *>(command.data()),
                  static_cast<uint32_t>(command.size()), &written);
  }
  platform::close_serial_device(device);
  unsetenv("PDVKIT_TRACE");
  unsetenv("PDVKIT_TRACE_MAX");
  unlink(path);
}
BENCHMARK(BM_TracedEventToFile);

// `lines` traffic lines through a traced device into the file at `path`, with the system calls
// they made; a second, to warm up, goes before the count.
uint64_t TraceLines(const char *path, int lines) {
  setenv("PDVKIT_TRACE", path, 1);
  platform::SerialDevice *device =
      trace::trace_device(new pdvkit_test::QuietDevice, "COM1 = /dev/ttyUSB0");
  const std::string command = Frame("A1");
  uint32_t written = 0;
  device->write(reinterpret_cast<const uint8_t *>(command.data()),
                static_cast<uint32_t>(command.size()), &written);
  const uint64_t before = system_calls.load();
  counting = true;
  for (int i = 0; i < lines; ++i) {
    device->write(reinterpret_cast<const uint8_t *>(command.data()),
                  static_cast<uint32_t>(command.size()), &written);
  }
  counting = false;
  const uint64_t calls = system_calls.load() - before;
  platform::close_serial_device(device);
  return calls;
}

std::string ScratchTrace() {
  char path[] = "/tmp/pdvkit-trace-bench-XXXXXX";
  const int fd = mkstemp(path);
  if (fd >= 0) close(fd);
  unlink(path);
  return path;
}

double Seconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One process alone on its file: the system calls of a line in the steady state, and its time.
void BM_TraceLineAlone(benchmark::State &state) {
  const std::string path = ScratchTrace();
  setenv("PDVKIT_TRACE_MAX", "1000000000", 1);
  constexpr int kLines = 1000;
  uint64_t calls = 0, lines = 0;
  for (auto _ : state) {
    calls += TraceLines(path.c_str(), kLines);
    lines += kLines;
  }
  state.counters["syscalls_per_line"] =
      benchmark::Counter(static_cast<double>(calls) / static_cast<double>(lines));
  state.counters["lines"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(static_cast<int64_t>(lines));
  unsetenv("PDVKIT_TRACE");
  unsetenv("PDVKIT_TRACE_MAX");
  unlink(path.c_str());
  unlink((path + ".1").c_str());
}
BENCHMARK(BM_TraceLineAlone)->Unit(benchmark::kMillisecond);

// 24 processes writing lines to one file at once, rotating it at 256 KiB: the system calls of a
// line among them (the lock taken in turn, the rotations and the follows included), and the time
// of a line, from the first process's start to the last one's end.
void BM_TraceLineTwentyFourProcesses(benchmark::State &state) {
  constexpr int kProcesses = 24;
  constexpr int kLines = 500;
  const std::string path = ScratchTrace();
  setenv("PDVKIT_TRACE_MAX", "262144", 1);
  uint64_t calls = 0, lines = 0;
  for (auto _ : state) {
    int pipes[2];
    if (pipe(pipes) != 0) {
      state.SkipWithError("pipe");
      break;
    }
    const double started = Seconds();
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
      const pid_t child = fork();
      if (child == 0) {
        close(pipes[0]);
        const uint64_t made = TraceLines(path.c_str(), kLines);
        const ssize_t n = ::write(pipes[1], &made, sizeof made);
        _exit(n == sizeof made ? 0 : 1);
      }
      children.push_back(child);
    }
    close(pipes[1]);
    for (pid_t child : children) waitpid(child, nullptr, 0);
    state.SetIterationTime(Seconds() - started);
    uint64_t made = 0;
    while (read(pipes[0], &made, sizeof made) == sizeof made) {
      calls += made;
      lines += kLines;
    }
    close(pipes[0]);
  }
  state.counters["syscalls_per_line"] =
      benchmark::Counter(lines > 0 ? static_cast<double>(calls) / static_cast<double>(lines) : 0);
  state.SetItemsProcessed(static_cast<int64_t>(lines));
  unsetenv("PDVKIT_TRACE");
  unsetenv("PDVKIT_TRACE_MAX");
  unlink(path.c_str());
  unlink((path + ".1").c_str());
}
BENCHMARK(BM_TraceLineTwentyFourProcesses)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The end of an exchange on a port that is not traced: what every host pays, once an exchange.
void BM_UntracedExchangeEnd(benchmark::State &state) {
  pdvkit_test::QuietDevice device;
  for (auto _ : state) {
    trace::exchange_ended(&device, 0, 1000);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_UntracedExchangeEnd);

}  // namespace

BENCHMARK_MAIN();
