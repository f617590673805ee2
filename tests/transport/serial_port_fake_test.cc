// The serial port over the fake line: Open's settings, failures at each step, short writes,
// handshakes, signals, modem status, and both reader loops.
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pdvkit/pinpad.h"
#include "pdvkit/transport.hpp"
#include "platform/platform.h"
#include "support/fake_serial_device.h"

namespace {

namespace platform = pdvkit::platform;
namespace line_flags = pdvkit::line_flags;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using pdvkit_test::FakeLine;

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

int OpenPadSettings(SerialPort &port, RingBuffer *ring = nullptr) {
  return port.Open(3, 1200, 7, 2, 0, ring, 512, 256);
}

Bytes ReadAll(SerialPort &port, size_t count, uint32_t timeout_ms) {
  Bytes got;
  const Clock::time_point start = Clock::now();
  while (got.size() < count && MsSince(start) < timeout_ms) {
    uint8_t byte;
    const uint32_t one = 1;
    if (port.Read(one, &byte, 100) == 1) got.push_back(byte);
  }
  return got;
}

uint32_t Win9xVersion() {
  return 0xC0000A04u;
}

class SerialPortFake : public ::testing::Test {
 protected:
  FakeLine line;
};

TEST_F(SerialPortFake, OpenSetsTheLineAndKeepsWhatItDoesNotChange) {
  pdvkit::LineSettings initial{};
  initial.length = sizeof initial;
  initial.baud_rate = 9600;
  initial.byte_size = 8;
  initial.parity = 0;
  initial.stop_bits = 2;
  initial.flags = 0x7FFF;  // every flag on, flow control included
  initial.xon_limit = 11;
  initial.xoff_limit = 22;
  initial.xon_char = 0x11;
  initial.xoff_char = 0x13;
  initial.error_char = '?';
  initial.eof_char = 0x1A;
  initial.event_char = '\n';
  line.SetInitialState(initial);

  SerialPort port;
  ASSERT_EQ(OpenPadSettings(port), 1);
  const std::vector<pdvkit::LineSettings> states = line.SetStates();
  ASSERT_EQ(states.size(), 1u);
  const pdvkit::LineSettings &set = states[0];
  EXPECT_EQ(set.baud_rate, 1200u);
  EXPECT_EQ(set.byte_size, 7);
  EXPECT_EQ(set.parity, 2);
  EXPECT_EQ(set.stop_bits, 0);
  EXPECT_EQ(set.flags, 0x7FFFu & ~0x337Cu);  // flow control, DTR and RTS modes cleared
  EXPECT_EQ(set.xon_limit, 11);
  EXPECT_EQ(set.xoff_limit, 22);
  EXPECT_EQ(set.xon_char, 0x11);
  EXPECT_EQ(set.xoff_char, 0x13);
  EXPECT_EQ(set.error_char, '?');
  EXPECT_EQ(set.eof_char, 0x1A);
  EXPECT_EQ(set.event_char, '\n');

  EXPECT_EQ(line.EventMask(), platform::kEvRxChar);
  const platform::CommTimeouts timeouts = line.Timeouts();
  EXPECT_EQ(timeouts.read_interval, 0xFFFFFFFFu);
  EXPECT_EQ(timeouts.read_total_multiplier, 0u);
  EXPECT_EQ(timeouts.read_total_constant, 0u);
  EXPECT_EQ(timeouts.write_total_multiplier, 50u);
  EXPECT_EQ(timeouts.write_total_constant, 50u);
  EXPECT_EQ(line.InputQueue(), 512u);
  EXPECT_EQ(line.OutputQueue(), 256u);
  port.Close();
  EXPECT_EQ(line.OpenDevices(), 0);
}

TEST_F(SerialPortFake, AFailedStepLeavesTheDeviceOpenUntilClose) {
  const struct {
    const char *step;
    bool refuse_open, fail_get, fail_set;
    int devices_after_open;
  } cases[] = {
      {"open", true, false, false, 0},
      {"read settings", false, true, false, 1},
      {"write settings", false, false, true, 1},
  };
  for (const auto &c : cases) {
    line.RefuseOpen(c.refuse_open);
    line.FailGetState(c.fail_get);
    line.FailSetState(c.fail_set);
    SerialPort port;
    EXPECT_EQ(OpenPadSettings(port), 0) << c.step;
    EXPECT_EQ(line.OpenDevices(), c.devices_after_open) << c.step;
    uint8_t byte;
    const uint32_t one = 1;
    EXPECT_EQ(port.Read(one, &byte, 0), 0) << c.step;  // no ring buffer yet
    port.Close();
    EXPECT_EQ(line.OpenDevices(), 0) << c.step;
    port.Close();
  }
}

TEST_F(SerialPortFake, WriteGoesOnAfterShortDeviceWrites) {
  const struct {
    std::vector<uint32_t> limits;
    int expected;
    std::vector<uint32_t> calls;
    size_t sent;
  } cases[] = {
      {{}, 1, {10}, 10},       {{3}, 1, {10, 7}, 10}, {{3, 3, 3}, 1, {10, 7, 4, 1}, 10},
      {{3, 0}, 0, {10, 7}, 3},  // a write that sends nothing ends it
      {{0}, 0, {10}, 0},
  };
  SerialPort port;
  ASSERT_EQ(OpenPadSettings(port), 1);
  const Bytes data = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const uint32_t len = 10;
  size_t seen_calls = 0, seen_bytes = 0;
  for (const auto &c : cases) {
    line.LimitWrites(c.limits);
    EXPECT_EQ(port.Write(len, data.data()), c.expected) << c.limits.size() << " limits";
    const std::vector<uint32_t> calls = line.WriteCalls();
    EXPECT_EQ(std::vector<uint32_t>(calls.begin() + seen_calls, calls.end()), c.calls)
        << c.limits.size() << " limits";
    const Bytes written = line.Written();
    EXPECT_EQ(Bytes(written.begin() + seen_bytes, written.end()),
              Bytes(data.begin(), data.begin() + c.sent))
        << c.limits.size() << " limits";
    seen_calls = calls.size();
    seen_bytes = written.size();
  }
  line.FailWrites(true);
  EXPECT_EQ(port.Write(len, data.data()), 0);
  const uint32_t zero = 0;
  const size_t calls_before = line.WriteCalls().size();
  EXPECT_EQ(port.Write(zero, data.data()), 1);
  EXPECT_EQ(line.WriteCalls().size(), calls_before);  // nothing reaches the device
}

TEST_F(SerialPortFake, HandshakesChangeOnlyTheirFlags) {
  SerialPort port;
  ASSERT_EQ(OpenPadSettings(port), 1);
  const uint32_t opened_flags = line.SetStates().back().flags;

  ASSERT_NE(port.HwRTSHandshake(2, 1), 0);
  pdvkit::LineSettings set = line.SetStates().back();
  EXPECT_EQ((set.flags & line_flags::kRtsControlMask) >> line_flags::kRtsControlShift, 2u);
  EXPECT_NE(set.flags & line_flags::kOutxCtsFlow, 0u);
  EXPECT_EQ(set.flags & ~(line_flags::kRtsControlMask | line_flags::kOutxCtsFlow), opened_flags);
  EXPECT_EQ(set.baud_rate, 1200u);
  EXPECT_EQ(set.byte_size, 7);
  EXPECT_EQ(set.parity, 2);
  EXPECT_EQ(set.stop_bits, 0);

  ASSERT_NE(port.HwDTRHandshake(1, 1, 1), 0);
  set = line.SetStates().back();
  EXPECT_EQ((set.flags & line_flags::kDtrControlMask) >> line_flags::kDtrControlShift, 1u);
  EXPECT_NE(set.flags & line_flags::kOutxDsrFlow, 0u);
  EXPECT_NE(set.flags & line_flags::kDsrSensitivity, 0u);
  EXPECT_EQ((set.flags & line_flags::kRtsControlMask) >> line_flags::kRtsControlShift, 2u);
  EXPECT_EQ(set.baud_rate, 1200u);
  EXPECT_EQ(set.byte_size, 7);

  // Only the low bits count.
  ASSERT_NE(port.HwRTSHandshake(0xFF, 0xFE), 0);
  set = line.SetStates().back();
  EXPECT_EQ((set.flags & line_flags::kRtsControlMask) >> line_flags::kRtsControlShift, 3u);
  EXPECT_EQ(set.flags & line_flags::kOutxCtsFlow, 0u);
  ASSERT_NE(port.HwDTRHandshake(0x04, 2, 2), 0);
  set = line.SetStates().back();
  EXPECT_EQ(set.flags & (line_flags::kDtrControlMask | line_flags::kOutxDsrFlow |
                         line_flags::kDsrSensitivity),
            0u);

  line.FailGetState(true);
  const size_t states_before = line.SetStates().size();
  EXPECT_EQ(port.HwRTSHandshake(1, 0), 0);
  EXPECT_EQ(port.HwDTRHandshake(1, 0, 0), 0);
  EXPECT_EQ(line.SetStates().size(), states_before);
  line.FailGetState(false);
  line.FailSetState(true);
  EXPECT_EQ(port.HwRTSHandshake(1, 0), 0);
}

TEST_F(SerialPortFake, SignalsMapToEscapeCodes) {
  const struct {
    int signal;
    uint32_t set_code, clear_code;
  } cases[] = {{psDTR, 5, 6}, {psRTS, 3, 4}, {psBreak, 8, 9}, {7, 7, 7}, {3, 3, 3}, {42, 42, 42}};
  SerialPort port;
  ASSERT_EQ(OpenPadSettings(port), 1);
  for (const auto &c : cases) {
    const ePortSignal signal = static_cast<ePortSignal>(c.signal);
    EXPECT_NE(port.SetSignal(signal), 0) << "signal " << c.signal;
    EXPECT_EQ(line.Escapes().back(), c.set_code) << "signal " << c.signal;
    EXPECT_NE(port.ClearSignal(signal), 0) << "signal " << c.signal;
    EXPECT_EQ(line.Escapes().back(), c.clear_code) << "signal " << c.signal;
  }
  line.RefuseEscape(9);
  EXPECT_EQ(port.ClearSignal(psBreak), 0);
  EXPECT_NE(port.SetSignal(psBreak), 0);
}

TEST_F(SerialPortFake, ModemStatusIsLimitedToTheMask) {
  const struct {
    uint32_t status, mask;
    int expected;
  } cases[] = {{0x20, 0x30, 0x20}, {0xF0, 0x0F, 0}, {0xF0, 0xFFFFFFFF, 0xF0}, {0x90, 0x80, 0x80}};
  SerialPort port;
  EXPECT_EQ(port.GetModemStatus(0xFF), 0);  // not open
  ASSERT_EQ(OpenPadSettings(port), 1);
  for (const auto &c : cases) {
    line.SetModemStatus(c.status);
    EXPECT_EQ(port.GetModemStatus(c.mask), c.expected) << std::hex << c.status << " & " << c.mask;
  }
  line.FailModemStatus(true);
  EXPECT_EQ(port.GetModemStatus(0xFF), 0);
}

TEST_F(SerialPortFake, PurgeClearsTheDeviceQueuesButNotTheRing) {
  RingBuffer ring(16, 0);
  SerialPort port;
  ASSERT_EQ(OpenPadSettings(port, &ring), 1);
  line.Inject({1, 2});
  const Clock::time_point start = Clock::now();
  while (ring.GetUsed() < 2 && MsSince(start) < 2000) std::this_thread::yield();
  port.Purge();
  EXPECT_EQ(line.Purges(), (std::vector<uint32_t>{0x0C}));
  EXPECT_EQ(ring.GetUsed(), 2u);
  port.Close();
}

TEST_F(SerialPortFake, AChunkThatDoesNotFitTheRingIsLostWhole) {
  RingBuffer ring(4, 0);
  SerialPort port;
  ASSERT_EQ(OpenPadSettings(port, &ring), 1);
  line.Inject({1, 2, 3, 4, 5, 6});
  Clock::time_point start = Clock::now();
  while (line.PendingInput() > 0 && MsSince(start) < 2000) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ring.GetUsed(), 0u);
  line.Inject({7, 8});
  EXPECT_EQ(ReadAll(port, 2, 2000), (Bytes{7, 8}));
  port.Close();
}

TEST_F(SerialPortFake, OpenOfAnOpenPortIsRefusedAndLeavesItWorking) {
  SerialPort port;
  ASSERT_EQ(OpenPadSettings(port), 1);
  EXPECT_EQ(OpenPadSettings(port), 0);
  EXPECT_EQ(line.Opens(), 1);
  line.Inject({0x55});
  EXPECT_EQ(ReadAll(port, 1, 2000), (Bytes{0x55}));
  port.Close();
  EXPECT_EQ(line.OpenDevices(), 0);
}

TEST_F(SerialPortFake, ACopySharesThePortAndOnlyTheSourceReleasesIt) {
  SerialPort source;
  ASSERT_EQ(OpenPadSettings(source), 1);
  {
    SerialPort copy;
    copy = source;
    const uint8_t byte = 0x33;
    const uint32_t one = 1;
    EXPECT_EQ(copy.Write(one, &byte), 1);
    EXPECT_EQ(line.Written(), (Bytes{0x33}));
    line.Inject({0x44});
    EXPECT_EQ(ReadAll(copy, 1, 2000), (Bytes{0x44}));
    copy.Close();
    EXPECT_EQ(line.OpenDevices(), 1);
  }
  EXPECT_EQ(line.OpenDevices(), 1);
  line.Inject({0x45});
  EXPECT_EQ(ReadAll(source, 1, 2000), (Bytes{0x45}));
  source.Close();
  EXPECT_EQ(line.OpenDevices(), 0);
}

TEST(IsNT, FollowsBit31OfTheVersionWord) {
  static uint32_t version = 0;
  platform::SetVersionSourceForTesting([] { return version; });
  const struct {
    uint32_t word;
    int expected;
  } cases[] = {{0, 1},           {0x0A280105u, 1}, {0x7FFFFFFFu, 1},
               {0x80000000u, 0}, {0xC0000A04u, 0}, {0xFFFFFFFFu, 0}};
  for (const auto &c : cases) {
    version = c.word;
    EXPECT_EQ(IsNT(), c.expected) << std::hex << c.word;
  }
  platform::SetVersionSourceForTesting(nullptr);
}

class SerialPortWin9x : public SerialPortFake {
 protected:
  void SetUp() override { platform::SetVersionSourceForTesting(Win9xVersion); }
  void TearDown() override { platform::SetVersionSourceForTesting(nullptr); }
};

TEST_F(SerialPortWin9x, TheReaderWaitsForReceivedCharacters) {
  ASSERT_EQ(IsNT(), 0);
  SerialPort port;
  ASSERT_EQ(OpenPadSettings(port), 1);
  line.Inject({1, 2, 3});
  EXPECT_EQ(ReadAll(port, 3, 2000), (Bytes{1, 2, 3}));
  EXPECT_EQ(line.WaitForInputCalls(), 0u);  // the NT loop's wait is not used
  EXPECT_GE(line.WaitCommEventCalls(), 1u);
  const Clock::time_point start = Clock::now();
  port.Close();  // wakes the blocked wait
  EXPECT_LT(MsSince(start), 1000);
  EXPECT_EQ(line.OpenDevices(), 0);
}

TEST_F(SerialPortWin9x, AWaitThatFailsAtOnceDoesNotMakeTheReaderSpin) {
  line.FailWaitCommEvent(true);
  SerialPort port;
  ASSERT_EQ(OpenPadSettings(port), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const uint64_t calls = line.WaitCommEventCalls();
  // With a 20 ms rest about 25; a spinning loop makes millions.
  EXPECT_LT(calls, 100u);
  EXPECT_GE(calls, 2u);  // it keeps trying
  line.FailWaitCommEvent(false);
  line.Inject({9});
  EXPECT_EQ(ReadAll(port, 1, 2000), (Bytes{9}));  // and recovers
  line.FailWaitCommEvent(true);
  const Clock::time_point start = Clock::now();
  port.Close();
  EXPECT_LT(MsSince(start), 1000);
}

TEST_F(SerialPortFake, TheNtReaderWaitsForInputAndCloseWakesIt) {
  SerialPort port;
  ASSERT_EQ(OpenPadSettings(port), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_LE(line.WaitForInputCalls(), 2u);  // idle: no cycles while nothing arrives
  line.Inject({4, 5});
  EXPECT_EQ(ReadAll(port, 2, 2000), (Bytes{4, 5}));
  EXPECT_EQ(line.WaitCommEventCalls(), 0u);
  const Clock::time_point start = Clock::now();
  port.Close();
  EXPECT_LT(MsSince(start), 1000);
  EXPECT_EQ(line.OpenDevices(), 0);
}

}  // namespace
