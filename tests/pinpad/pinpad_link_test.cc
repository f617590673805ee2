// The pad link over the fake line, where a pty cannot show it: output that a device holds back
// (a held-up adapter, CTS held low, a UART whose purge drops what it has not sent), and a device
// that goes away during the answer.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pdvkit/pinpad_protocol.hpp"
#include "support/fake_serial_device.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using pdvkit_test::FakeLine;
using std::chrono::milliseconds;

constexpr uint8_t kPort = 4;
constexpr uint8_t kAck = 0x06;

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// Runs `call` and returns its result, or ends the test program when it has not returned within
// `limit`: a call that never returns is the fault some of these tests look for, and it would
// otherwise hold the program for ever.
uint16_t within(std::chrono::seconds limit, const char *what, std::function<uint16_t()> call) {
  std::packaged_task<uint16_t()> task(std::move(call));
  std::future<uint16_t> result = task.get_future();
  std::thread worker(std::move(task));
  if (result.wait_for(limit) != std::future_status::ready) {
    fprintf(stderr, "%s did not return within %lld s\n", what,
            static_cast<long long>(limit.count()));
    fflush(stderr);
    _Exit(1);
  }
  worker.join();
  return result.get();
}

// Injects `bytes` `after` the line's first write.
std::thread answer_after_first_write(FakeLine &line, milliseconds after, Bytes bytes) {
  return std::thread([&line, after, bytes] {
    const Clock::time_point give_up = Clock::now() + std::chrono::seconds(30);
    std::vector<Clock::time_point> writes;
    while ((writes = line.write_times()).empty() && Clock::now() < give_up) {
      std::this_thread::sleep_for(milliseconds(1));
    }
    if (writes.empty()) return;
    std::this_thread::sleep_until(writes[0] + after);
    line.inject(bytes);
  });
}

class PadLinkTest : public ::testing::Test {
 protected:
  FakeLine line_;
};

TEST_F(PadLinkTest, AcknowledgementWaitStartsWhenTheDeviceHasSentThePacket) {
  // An adapter that holds the packet for 600 ms (within the write's limit of 1200 ms for 23
  // bytes); the pad's ACK comes 700 ms after that, within the 1000 ms that the wait has once the
  // packet has left.
  line_.pace_output(std::chrono::microseconds(0), milliseconds(600));
  std::thread pad = answer_after_first_write(line_, milliseconds(1300), {kAck});
  VERProtPinPad pinpad(kPort);
  char command[] = "A1 TWENTY CHARACTERS";
  EXPECT_EQ(pinpad.Send(command), ppOk);
  pad.join();
  EXPECT_EQ(line_.write_calls().size(), 1u) << "the packet was written again";
}

TEST_F(PadLinkTest, PacketThatNeverLeavesFailsWithinTheWriteLimit) {
  // CTS held low: the bytes stay queued. Each attempt gives up after the write's own limit
  // (50 ms a byte and 50 more: 300 ms for A1), and the packet is written again.
  line_.pace_output(std::chrono::microseconds(0), FakeLine::kNever);
  VERProtPinPad pinpad(kPort);
  char command[] = "A1";
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(within(std::chrono::seconds(30), "Send", [&] { return pinpad.Send(command); }),
            ppWriteFailed);
  const double elapsed = ms_between(start, Clock::now());
  EXPECT_EQ(line_.write_calls().size(), 5u);
  EXPECT_GE(elapsed, 5 * 290.0);
  EXPECT_LE(elapsed, 5 * 1000.0);
  const std::vector<Clock::time_point> writes = line_.write_times();
  for (size_t i = 1; i < writes.size(); ++i) {
    EXPECT_GE(ms_between(writes[i - 1], writes[i]), 290) << "write " << i + 1;
  }
}

TEST_F(PadLinkTest, UartThatDropsUnsentBytesOnPurgeGetsTheWholePacket) {
  // The device sends at 1200 baud and its purge drops what it has not sent. The longest command
  // takes 4.27 s; the pad ACKs it once it has all of it.
  line_.pace_output(std::chrono::microseconds(8334), milliseconds(0));
  std::thread pad = answer_after_first_write(line_, milliseconds(4400), {kAck});
  VERProtPinPad pinpad(kPort);
  std::string command(509, 'C');
  EXPECT_EQ(pinpad.Send(&command[0]), ppOk);
  pad.join();
  EXPECT_EQ(line_.dropped_output(), 0u) << "a purge cut the packet short";
  EXPECT_EQ(line_.write_calls().size(), 1u);
  EXPECT_EQ(line_.written().size(), 512u);
}

TEST_F(PadLinkTest, AcknowledgementAlreadyHeldIsTakenAtOnce) {
  // The wait for the ACK ends at a deadline after the packet's line time (4.27 s here); it is no
  // pause, so an ACK that is already there ends it at once.
  line_.answer_next_write({{kAck}});
  VERProtPinPad pinpad(kPort);
  std::string command(509, 'C');
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(pinpad.Send(&command[0]), ppOk);
  EXPECT_LE(ms_between(start, Clock::now()), 2000);
}

TEST_F(PadLinkTest, DeviceThatGoesAwayEndsAnAnswerWaitWithoutLimit) {
  struct Case {
    const char *name;
    std::vector<Bytes> after_ack;  // what the pad sends after its ACK, before it goes
  } cases[] = {
      {"inside the answer", {{0x02, 0x4F}}},
      {"before the answer", {}},
  };
  for (const Case &c : cases) {
    FakeLine line;
    std::vector<Bytes> chunks = {{kAck}};
    chunks.insert(chunks.end(), c.after_ack.begin(), c.after_ack.end());
    line.answer_next_write(chunks);
    VERProtPinPad pinpad(kPort);
    char command[] = "A1";
    ASSERT_EQ(pinpad.Send(command), ppOk) << c.name;
    std::thread unplug([&line] {
      std::this_thread::sleep_for(milliseconds(300));
      line.vanish();
    });
    char answer[255];
    memset(answer, 'U', sizeof answer);
    uint8_t length = 77;
    const Clock::time_point start = Clock::now();
    const uint16_t status = within(std::chrono::seconds(20), "Receive",
                                   [&] { return pinpad.Receive(length, answer, 0xFFFFFFFFu); });
    unplug.join();
    EXPECT_EQ(status, ppNoAnswer) << c.name;
    EXPECT_LE(ms_between(start, Clock::now()), 3000) << c.name;
    EXPECT_EQ(length, 77) << c.name;
    EXPECT_EQ(answer[0], 'U') << c.name;
  }
}

}  // namespace
