// What the line trace costs the link: one event formatted (masking, time, hex and names), one
// event through the hooks into a file, and the hooks of a port that is not traced.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include <benchmark/benchmark.h>

#include "platform/trace_file.h"
#include "trace/card_mask.h"
#include "trace/line_hooks.h"
#include "trace/trace_line.h"

namespace {

using pdvkit::line_trace::Direction;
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
    char time[pdvkit::platform::kLocalTimeText];
    pdvkit::platform::local_time_text(pdvkit::platform::wall_clock_us(), time);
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

// The whole event: the hook finds the port, formats under its lock and appends one line.
void BM_TracedEventToFile(benchmark::State &state) {
  char path[] = "/tmp/pdvkit-trace-bench-XXXXXX";
  const int fd = mkstemp(path);
  if (fd >= 0) close(fd);
  setenv("PDVKIT_TRACE", path, 1);
  setenv("PDVKIT_TRACE_MAX", "1000000000", 1);
  int port = 0;
  trace::port_opened(&port, 1);
  const std::string command = Frame("A1");
  for (auto _ : state) {
    trace::bytes_sent(&port, reinterpret_cast<const uint8_t *>(command.data()),
                      static_cast<uint32_t>(command.size()));
  }
  trace::port_closed(&port);
  unsetenv("PDVKIT_TRACE");
  unsetenv("PDVKIT_TRACE_MAX");
  unlink(path);
}
BENCHMARK(BM_TracedEventToFile);

// A port that is not traced: what every host pays.
void BM_UntracedHook(benchmark::State &state) {
  int port = 0;
  const std::string command = Frame("A1");
  for (auto _ : state) {
    trace::bytes_sent(&port, reinterpret_cast<const uint8_t *>(command.data()),
                      static_cast<uint32_t>(command.size()));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_UntracedHook);

}  // namespace

BENCHMARK_MAIN();
