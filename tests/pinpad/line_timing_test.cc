// The pad link's timing rules, on made-up times: line times, the acknowledgement deadline, the
// quiet window.
#include <gtest/gtest.h>

#include "pinpad/line_timing.h"

namespace pdvkit {
namespace pinpad {
namespace {

// Checks the time arithmetic behind the pad link on made-up microsecond values, so no test waits
// or opens a device. A packet's line time is one input of the acknowledgement deadline, a single
// character's line time is the input of the quiet window, and ms_until turns a microsecond
// deadline into whole milliseconds. Fractions round up: one 10-bit character at 1200 baud takes
// 8333.3 us and counts as 8334.
TEST(LineTiming, LineTimeCountsEveryBitOfEveryCharacter) {
  struct Row {
    const char *name;
    uint32_t characters, baud;
    uint8_t data_bits, parity, stop_bits;
    uint64_t us;
  } rows[] = {
      {"one character of the pad's line (10 bits)", 1, 1200, 7, 2, 0, 8334},
      {"the longest packet, 512 characters", 512, 1200, 7, 2, 0, 4266667},
      {"A1 in its packet", 5, 1200, 7, 2, 0, 41667},
      {"8N1 at 9600 (10 bits)", 3, 9600, 8, 0, 0, 3125},
      {"7E2 (11 bits)", 12, 1200, 7, 2, 2, 110000},
      {"8N1.5 (10.5 bits)", 4, 1200, 8, 0, 1, 35000},
      {"no characters", 0, 1200, 7, 2, 0, 0},
      {"no speed", 10, 0, 7, 2, 0, 0},
  };
  for (const Row &r : rows) {
    EXPECT_EQ(line_time_us(r.characters, r.baud, r.data_bits, r.parity, r.stop_bits), r.us)
        << r.name;
  }
}

TEST(LineTiming, WriteLimitIsFiftyMillisecondsAByteAndFiftyMore) {
  EXPECT_EQ(write_limit_us(0), 50000u);
  EXPECT_EQ(write_limit_us(5), 300000u);
  EXPECT_EQ(write_limit_us(512), 25650000u);
}

// The wait starts at the later of two moments, drained or write_start plus line. In the second row
// the queue is empty at 1000100, but the line time runs to 5266667, so the deadline is 6266667.
TEST(LineTiming, AcknowledgementWaitStartsWhenThePacketHasLeft) {
  struct Row {
    const char *name;
    uint64_t write_start, drained, line;
    uint64_t deadline;
  } rows[] = {
      {"the queue empties after the line time (a held-up adapter)", 1000000, 1600000, 41667,
       2600000},
      {"the queue empties at once (a pty, a FIFO)", 1000000, 1000100, 4266667, 6266667},
      {"both at the same moment", 1000000, 1041667, 41667, 2041667},
  };
  for (const Row &r : rows) {
    EXPECT_EQ(ack_deadline_us(r.write_start, r.drained, r.line, 1000), r.deadline) << r.name;
  }
}

// The larger of the two applies: 3 * 8334 is 25002, below 40000, while 3 * 33334 is 100002.
TEST(LineTiming, QuietWindowIsThreeCharactersAndTwoReaderPeriods) {
  EXPECT_EQ(quiet_window_us(8334), 40000u);    // 1200 baud: two 20 ms reader periods
  EXPECT_EQ(quiet_window_us(33334), 100002u);  // 300 baud: three characters
  EXPECT_EQ(quiet_window_us(0), 40000u);
}

TEST(LineTiming, MillisecondsUntilADeadlineRoundUp) {
  EXPECT_EQ(ms_until(5000, 5000), 0u);
  EXPECT_EQ(ms_until(5000, 9000), 0u);  // passed
  EXPECT_EQ(ms_until(5001, 5000), 1u);
  EXPECT_EQ(ms_until(1005000, 5000), 1000u);
  EXPECT_EQ(ms_until(~0ull, 0), 0xFFFFFFFEu);  // never the value that means "no limit"
}

}  // namespace
}  // namespace pinpad
}  // namespace pdvkit
