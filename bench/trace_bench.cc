// What the line trace costs the link: one event formatted (masking, time, hex and names), one
// event through a traced device into a file, and the end of an exchange on a port that is not
// traced.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include <benchmark/benchmark.h>

#include "platform/trace_file.h"
#include "support/quiet_device.h"
#include "trace/card_mask.h"
#include "trace/file_line.h"
#include "trace/pad_events.h"
#include "trace/traced_device.h"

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
