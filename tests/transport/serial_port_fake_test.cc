// The serial port over the fake line: Open's settings, failures at each step, short writes,
// handshakes, signals, modem status, and both reader loops.
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pdvkit/host.h"
#include "pdvkit/transport.hpp"
#include "platform/platform.h"
#include "support/fake_serial_device.h"

namespace {

namespace platform = pdvkit::platform;
namespace line_flags = pdvkit::line_flags;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using pdvkit_test::FakeLine;

long long ms_since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// With no ring given the port supplies one itself, so tests that pass nothing can still call Read.
// The two queue sizes, 512 and 256, differ so that a swap of input and output would show.
int open_pad_settings(SerialPort &port, RingBuffer *ring = nullptr) {
  return port.Open(3, 1200, 7, 2, 0, ring, 512, 256);
}

// Fetches one byte per Read, so bytes that arrive in several chunks are still collected. The limit
// is checked between Reads of up to 100 ms and can be overrun by about that much. On a time-out it
// returns what it has, and the caller's comparison fails.
Bytes read_all(SerialPort &port, size_t count, uint32_t timeout_ms) {
  Bytes got;
  const Clock::time_point start = Clock::now();
  while (got.size() < count && ms_since(start) < timeout_ms) {
    uint8_t byte;
    const uint32_t one = 1;
    if (port.Read(one, &byte, 100) == 1) got.push_back(byte);
  }
  return got;
}

// A version word for which IsNT() answers 0. Installed before Open, it puts the reader in the loop
// built on comm-event waits.
uint32_t win9x_version() {
  return 0xC0000A04u;
}

// googletest builds a new fixture for each test, so counters and recorded calls start afresh. The
// line is not passed to the port, so it has to exist before Open; as a member it also outlives the
// ports declared in the test bodies.
class SerialPortFake : public ::testing::Test {
 protected:
  FakeLine line;
};

TEST_F(SerialPortFake, OpenSetsTheLineAndKeepsWhatItDoesNotChange) {
  // The four values that Open is asked for differ here from the request (9600 against 1200, 8
  // against 7, 0 against 2, 2 against 0), so a field that Open failed to write would show.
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
  line.set_initial_state(initial);

  SerialPort port;
  ASSERT_EQ(open_pad_settings(port), 1);
  const std::vector<pdvkit::LineSettings> states = line.set_states();
  ASSERT_EQ(states.size(), 1u);
  const pdvkit::LineSettings &set = states[0];
  EXPECT_EQ(set.baud_rate, 1200u);
  EXPECT_EQ(set.byte_size, 7);
  EXPECT_EQ(set.parity, 2);
  EXPECT_EQ(set.stop_bits, 0);
  // 0x7FFF without the bits of 0x337C is 0x4C83. Starting with all these flags on shows both
  // halves of the rule: the listed bits are cleared and the others survive.
  EXPECT_EQ(set.flags, 0x7FFFu & ~0x337Cu);  // flow control, DTR and RTS modes cleared
  EXPECT_EQ(set.xon_limit, 11);
  EXPECT_EQ(set.xoff_limit, 22);
  EXPECT_EQ(set.xon_char, 0x11);
  EXPECT_EQ(set.xoff_char, 0x13);
  EXPECT_EQ(set.error_char, '?');
  EXPECT_EQ(set.eof_char, 0x1A);
  EXPECT_EQ(set.event_char, '\n');

  EXPECT_EQ(line.event_mask(), platform::kEvRxChar);
  const platform::CommTimeouts timeouts = line.timeouts();
  // By the Win32 time-out rules this interval, with both read totals at 0, makes a device read
  // return at once with whatever is held. Waiting for input is left to the reader loop and to
  // Read's own time limit.
  EXPECT_EQ(timeouts.read_interval, 0xFFFFFFFFu);
  EXPECT_EQ(timeouts.read_total_multiplier, 0u);
  EXPECT_EQ(timeouts.read_total_constant, 0u);
  // A device write is allowed 50 ms per byte plus 50 ms, so 10 bytes get 10 * 50 + 50 = 550 ms.
  EXPECT_EQ(timeouts.write_total_multiplier, 50u);
  EXPECT_EQ(timeouts.write_total_constant, 50u);
  EXPECT_EQ(line.input_queue(), 512u);
  EXPECT_EQ(line.output_queue(), 256u);
  port.Close();
  EXPECT_EQ(line.open_devices(), 0);
}

// Open returns 0 at whichever step fails, but a device that was already opened is not given back
// there. Close has to do that, even after a failed Open. A refused open has nothing to release,
// hence the 0 in the first row.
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
    line.refuse_open(c.refuse_open);
    line.fail_get_state(c.fail_get);
    line.fail_set_state(c.fail_set);
    SerialPort port;
    EXPECT_EQ(open_pad_settings(port), 0) << c.step;
    EXPECT_EQ(line.open_devices(), c.devices_after_open) << c.step;
    uint8_t byte;
    const uint32_t one = 1;
    EXPECT_EQ(port.Read(one, &byte, 0), 0) << c.step;  // no ring buffer yet
    port.Close();
    EXPECT_EQ(line.open_devices(), 0) << c.step;
    port.Close();
  }
}

// Write offers the device all that is left and moves on by the number taken. A limit caps one
// device call, and calls beyond the list take everything: with {3, 3, 3} the offers are 10, 7, 4
// and 1. The result is 1 when all bytes have gone and 0 once a call takes none, though bytes sent
// before that stay sent.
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
  ASSERT_EQ(open_pad_settings(port), 1);
  const Bytes data = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const uint32_t len = 10;
  // The line's records grow over all the rows, so these mark where the current row's part begins.
  size_t seen_calls = 0, seen_bytes = 0;
  for (const auto &c : cases) {
    line.limit_writes(c.limits);
    EXPECT_EQ(port.Write(len, data.data()), c.expected) << c.limits.size() << " limits";
    const std::vector<uint32_t> calls = line.write_calls();
    EXPECT_EQ(std::vector<uint32_t>(calls.begin() + seen_calls, calls.end()), c.calls)
        << c.limits.size() << " limits";
    const Bytes written = line.written();
    EXPECT_EQ(Bytes(written.begin() + seen_bytes, written.end()),
              Bytes(data.begin(), data.begin() + c.sent))
        << c.limits.size() << " limits";
    seen_calls = calls.size();
    seen_bytes = written.size();
  }
  line.fail_writes(true);
  EXPECT_EQ(port.Write(len, data.data()), 0);
  const uint32_t zero = 0;
  const size_t calls_before = line.write_calls().size();
  EXPECT_EQ(port.Write(zero, data.data()), 1);
  EXPECT_EQ(line.write_calls().size(), calls_before);  // nothing reaches the device
}

// Each handshake call reads the settings from the line, changes its own flag fields and writes the
// whole block back, so speed, framing and the flags of the other handshake have to come through
// untouched.
TEST_F(SerialPortFake, HandshakesChangeOnlyTheirFlags) {
  SerialPort port;
  ASSERT_EQ(open_pad_settings(port), 1);
  // The baseline for the comparison below. Open has already cleared the RTS mode and CTS flow
  // bits, so masking those out of the later flags must give this value again.
  const uint32_t opened_flags = line.set_states().back().flags;

  ASSERT_NE(port.HwRTSHandshake(2, 1), 0);
  pdvkit::LineSettings set = line.set_states().back();
  EXPECT_EQ((set.flags & line_flags::kRtsControlMask) >> line_flags::kRtsControlShift, 2u);
  EXPECT_NE(set.flags & line_flags::kOutxCtsFlow, 0u);
  EXPECT_EQ(set.flags & ~(line_flags::kRtsControlMask | line_flags::kOutxCtsFlow), opened_flags);
  EXPECT_EQ(set.baud_rate, 1200u);
  EXPECT_EQ(set.byte_size, 7);
  EXPECT_EQ(set.parity, 2);
  EXPECT_EQ(set.stop_bits, 0);

  ASSERT_NE(port.HwDTRHandshake(1, 1, 1), 0);
  set = line.set_states().back();
  EXPECT_EQ((set.flags & line_flags::kDtrControlMask) >> line_flags::kDtrControlShift, 1u);
  EXPECT_NE(set.flags & line_flags::kOutxDsrFlow, 0u);
  EXPECT_NE(set.flags & line_flags::kDsrSensitivity, 0u);
  EXPECT_EQ((set.flags & line_flags::kRtsControlMask) >> line_flags::kRtsControlShift, 2u);
  EXPECT_EQ(set.baud_rate, 1200u);
  EXPECT_EQ(set.byte_size, 7);

  // Only the low bits count.
  ASSERT_NE(port.HwRTSHandshake(0xFF, 0xFE), 0);
  // 0xFF is cut to its low two bits, which gives mode 3. 0xFE has its lowest bit clear, so CTS
  // flow goes off although the argument is not zero.
  set = line.set_states().back();
  EXPECT_EQ((set.flags & line_flags::kRtsControlMask) >> line_flags::kRtsControlShift, 3u);
  EXPECT_EQ(set.flags & line_flags::kOutxCtsFlow, 0u);
  ASSERT_NE(port.HwDTRHandshake(0x04, 2, 2), 0);
  set = line.set_states().back();
  EXPECT_EQ(set.flags & (line_flags::kDtrControlMask | line_flags::kOutxDsrFlow |
                         line_flags::kDsrSensitivity),
            0u);

  // When the settings cannot be read the call stops there. There is no valid block to change and
  // send back, so the count of writes must not grow.
  line.fail_get_state(true);
  const size_t states_before = line.set_states().size();
  EXPECT_EQ(port.HwRTSHandshake(1, 0), 0);
  EXPECT_EQ(port.HwDTRHandshake(1, 0, 0), 0);
  EXPECT_EQ(line.set_states().size(), states_before);
  line.fail_get_state(false);
  line.fail_set_state(true);
  EXPECT_EQ(port.HwRTSHandshake(1, 0), 0);
}

// The three named signals have a pair of Win32 escape codes each, such as 5 to raise DTR and 6 to
// drop it. The other numbers tried here reach the device unchanged from both calls, so 42 yields
// 42 for set and for clear.
TEST_F(SerialPortFake, SignalsMapToEscapeCodes) {
  const struct {
    int signal;
    uint32_t set_code, clear_code;
  } cases[] = {{psDTR, 5, 6}, {psRTS, 3, 4}, {psBreak, 8, 9}, {7, 7, 7}, {3, 3, 3}, {42, 42, 42}};
  SerialPort port;
  ASSERT_EQ(open_pad_settings(port), 1);
  for (const auto &c : cases) {
    const ePortSignal signal = static_cast<ePortSignal>(c.signal);
    EXPECT_NE(port.SetSignal(signal), 0) << "signal " << c.signal;
    EXPECT_EQ(line.escapes().back(), c.set_code) << "signal " << c.signal;
    EXPECT_NE(port.ClearSignal(signal), 0) << "signal " << c.signal;
    EXPECT_EQ(line.escapes().back(), c.clear_code) << "signal " << c.signal;
  }
  line.refuse_escape(9);
  EXPECT_EQ(port.ClearSignal(psBreak), 0);
  EXPECT_NE(port.SetSignal(psBreak), 0);
}

// The result is the status ANDed with the mask: 0x90 under 0x80 gives 0x80. A 0 is ambiguous,
// since it also stands for a port that is not open and for a failed query.
TEST_F(SerialPortFake, ModemStatusIsLimitedToTheMask) {
  const struct {
    uint32_t status, mask;
    int expected;
  } cases[] = {{0x20, 0x30, 0x20}, {0xF0, 0x0F, 0}, {0xF0, 0xFFFFFFFF, 0xF0}, {0x90, 0x80, 0x80}};
  SerialPort port;
  EXPECT_EQ(port.GetModemStatus(0xFF), 0);  // not open
  ASSERT_EQ(open_pad_settings(port), 1);
  for (const auto &c : cases) {
    line.set_modem_status(c.status);
    EXPECT_EQ(port.GetModemStatus(c.mask), c.expected) << std::hex << c.status << " & " << c.mask;
  }
  line.fail_modem_status(true);
  EXPECT_EQ(port.GetModemStatus(0xFF), 0);
}

TEST_F(SerialPortFake, PurgeClearsTheDeviceQueuesButNotTheRing) {
  RingBuffer ring(16, 0);
  SerialPort port;
  ASSERT_EQ(open_pad_settings(port, &ring), 1);
  line.inject({1, 2});
  // Purge must come after the reader has moved both bytes to the ring, or those still queued in
  // the device would be thrown away and the count below would fall short.
  const Clock::time_point start = Clock::now();
  while (ring.GetUsed() < 2 && ms_since(start) < 2000) std::this_thread::yield();
  port.Purge();
  // 0x0C joins the Win32 purge bits for the output queue (4) and the input queue (8). The single
  // entry also shows that Open did not purge.
  EXPECT_EQ(line.purges(), (std::vector<uint32_t>{0x0C}));
  EXPECT_EQ(ring.GetUsed(), 2u);
  port.Close();
}

TEST_F(SerialPortFake, AChunkThatDoesNotFitTheRingIsLostWhole) {
  RingBuffer ring(4, 0);
  SerialPort port;
  ASSERT_EQ(open_pad_settings(port, &ring), 1);
  line.inject({1, 2, 3, 4, 5, 6});
  Clock::time_point start = Clock::now();
  while (line.pending_input() > 0 && ms_since(start) < 2000) std::this_thread::yield();
  // An empty device queue shows that the reader has taken the bytes, not that it has finished
  // offering them to the ring. The pause gives it time, so that the 0 below is not merely early.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ring.GetUsed(), 0u);
  line.inject({7, 8});
  EXPECT_EQ(read_all(port, 2, 2000), (Bytes{7, 8}));
  port.Close();
}

TEST_F(SerialPortFake, OpenOfAnOpenPortIsRefusedAndLeavesItWorking) {
  SerialPort port;
  ASSERT_EQ(open_pad_settings(port), 1);
  EXPECT_EQ(open_pad_settings(port), 0);
  EXPECT_EQ(line.opens(), 1);
  line.inject({0x55});
  EXPECT_EQ(read_all(port, 1, 2000), (Bytes{0x55}));
  port.Close();
  EXPECT_EQ(line.open_devices(), 0);
}

TEST_F(SerialPortFake, ACopySharesThePortAndOnlyTheSourceReleasesIt) {
  SerialPort source;
  ASSERT_EQ(open_pad_settings(source), 1);
  {
    SerialPort copy;
    // Assignment hands over the use of the device and its input, but not the duty to release them:
    // neither the copy's Close nor its destructor may shut the device.
    copy = source;
    const uint8_t byte = 0x33;
    const uint32_t one = 1;
    EXPECT_EQ(copy.Write(one, &byte), 1);
    EXPECT_EQ(line.written(), (Bytes{0x33}));
    line.inject({0x44});
    EXPECT_EQ(read_all(copy, 1, 2000), (Bytes{0x44}));
    copy.Close();
    EXPECT_EQ(line.open_devices(), 1);
  }
  EXPECT_EQ(line.open_devices(), 1);
  line.inject({0x45});
  EXPECT_EQ(read_all(source, 1, 2000), (Bytes{0x45}));
  source.Close();
  EXPECT_EQ(line.open_devices(), 0);
}

// The version source is global to the process. SetUp installs it before the body calls Open, which
// starts the reader. TearDown removes it once the body's ports are gone, and also after a failed
// assertion, so later tests get the default again.
class SerialPortWin9x : public SerialPortFake {
 protected:
  void SetUp() override { platform::set_version_source_for_testing(win9x_version); }
  void TearDown() override { platform::set_version_source_for_testing(nullptr); }
};

TEST_F(SerialPortWin9x, TheReaderWaitsForReceivedCharacters) {
  ASSERT_EQ(IsNT(), 0);
  SerialPort port;
  ASSERT_EQ(open_pad_settings(port), 1);
  line.inject({1, 2, 3});
  EXPECT_EQ(read_all(port, 3, 2000), (Bytes{1, 2, 3}));
  EXPECT_EQ(line.wait_before_read_calls(), 0u);  // the NT loop's wait is not used
  EXPECT_GE(line.wait_comm_event_calls(), 1u);
  const Clock::time_point start = Clock::now();
  port.Close();  // wakes the blocked wait
  EXPECT_LT(ms_since(start), 1000);
  EXPECT_EQ(line.open_devices(), 0);
}

TEST_F(SerialPortWin9x, AWaitThatFailsAtOnceDoesNotMakeTheReaderSpin) {
  line.fail_wait_comm_event(true);
  SerialPort port;
  ASSERT_EQ(open_pad_settings(port), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const uint64_t calls = line.wait_comm_event_calls();
  // With a 20 ms rest about 25; a spinning loop makes millions.
  EXPECT_LT(calls, 100u);
  EXPECT_GE(calls, 2u);  // it keeps trying
  line.fail_wait_comm_event(false);
  line.inject({9});
  EXPECT_EQ(read_all(port, 1, 2000), (Bytes{9}));  // and recovers
  line.fail_wait_comm_event(true);
  const Clock::time_point start = Clock::now();
  port.Close();
  EXPECT_LT(ms_since(start), 1000);
}

TEST_F(SerialPortFake, TheNtReaderWaitsForInputAndCloseWakesIt) {
  SerialPort port;
  ASSERT_EQ(open_pad_settings(port), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_LE(line.wait_before_read_calls(), 2u);  // idle: no cycles while nothing arrives
  line.inject({4, 5});
  EXPECT_EQ(read_all(port, 2, 2000), (Bytes{4, 5}));
  EXPECT_EQ(line.wait_comm_event_calls(), 0u);
  const Clock::time_point start = Clock::now();
  port.Close();
  EXPECT_LT(ms_since(start), 1000);
  EXPECT_EQ(line.open_devices(), 0);
}

// A device that goes away ends the waits for input at once, in both reader loops, what was
// held before it went still being taken.
void expect_departure_ends_waits(FakeLine &line) {
  SerialPort port;
  ASSERT_EQ(open_pad_settings(port), 1);
  line.inject({7});
  EXPECT_EQ(read_all(port, 1, 2000), (Bytes{7}));
  std::thread unplug([&line] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    line.vanish();
  });
  uint8_t byte = 0;
  const uint32_t one = 1;
  Clock::time_point start = Clock::now();
  EXPECT_EQ(port.Read(one, &byte, 0xFFFFFFFFu), 0);  // woken when the device goes
  EXPECT_LT(ms_since(start), 2000);
  // The expectations above do not return early, so the join is reached. A thread object destroyed
  // while still joinable would end the process.
  unplug.join();
  start = Clock::now();
  EXPECT_EQ(port.Read(one, &byte, 0xFFFFFFFFu), 0);  // gone already: no wait at all
  EXPECT_EQ(port.Read(one, &byte, 5000), 0);
  EXPECT_LT(ms_since(start), 500);
  port.Close();
}

TEST_F(SerialPortFake, DepartureOfTheDeviceEndsTheWaitsForInput) {
  expect_departure_ends_waits(line);
}

TEST_F(SerialPortWin9x, DepartureOfTheDeviceEndsTheWaitsForInput) {
  expect_departure_ends_waits(line);
}

// A Read without a time limit, on a thread of its own, so that one that never ends fails the
// test instead of hanging it: after 10 s the device goes loudly, which wakes the Read.
int read_without_limit(SerialPort &port, FakeLine &line, std::future_status *first_look,
                       const std::function<void()> &meanwhile) {
  uint8_t byte = 0;
  const uint32_t one = 1;
  // The async policy forces a thread; a deferred call would not start until get(). The lambda
  // refers to locals of this function, which holds because the function leaves only through get(),
  // after the Read has finished.
  std::future<int> read =
      std::async(std::launch::async, [&] { return port.Read(one, &byte, 0xFFFFFFFFu); });
  *first_look = read.wait_for(std::chrono::milliseconds(200));
  meanwhile();
  if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Records the failure without leaving the function. The line then has to go loudly, since
    // get() below has no time limit of its own.
    ADD_FAILURE() << "the Read without a time limit did not end";
    line.vanish();
  }
  return read.get();
}

// The orderings in which a device that goes silently (reads empty, wakes nobody) can meet a
// caller's Read without a time limit. Each must end the Read, empty-handed.
enum class Departure {
  kWhileTheCallerWaits,    // the reader finds it while the caller is already waiting
  kBeforeTheCallerWaits,   // the reader finds it before the caller starts to wait
  kSeenByTheCallersWrite,  // the caller's own write fails first
  kThenLateBytes,          // the write fails, bytes still queued come in and clear the mark
};

// Three of the orderings silence the line before the Read starts. The first does it from the
// callback, when the Read has had 200 ms to begin waiting.
void expect_silent_departure_ends_the_wait(FakeLine &line, Departure departure) {
  SerialPort port;
  ASSERT_EQ(open_pad_settings(port), 1);
  const uint8_t nak = 0x15;
  const uint32_t one = 1;
  if (departure != Departure::kWhileTheCallerWaits) {
    line.vanish_silently();
    if (departure == Departure::kBeforeTheCallerWaits) {
      const Clock::time_point start = Clock::now();
      // A silent departure gives no signal, so the test watches for the reader asking the line
      // whether it is still present. If that does not happen within 5 s the ordering was not
      // reached, and the assertion leaves this helper.
      while (line.confirm_present_calls() == 0 && ms_since(start) < 5000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      ASSERT_GT(line.confirm_present_calls(), 0u) << "the reader never asked";
    } else {
      EXPECT_EQ(port.Write(one, &nak), 0);
    }
    if (departure == Departure::kThenLateBytes) {
      line.inject({1, 2});
      // Taking both bytes proves that the reader got input after the failed Write. The Read below
      // then starts with the mark cleared, and the departure has to be found anew.
      EXPECT_EQ(read_all(port, 2, 2000), (Bytes{1, 2}));
    }
  }
  std::future_status first_look = std::future_status::ready;
  const int got = read_without_limit(port, line, &first_look, [&] {
    if (departure == Departure::kWhileTheCallerWaits) line.vanish_silently();
  });
  EXPECT_EQ(got, 0);
  // In this ordering the line is still up during the first look. In the others the Read may end
  // before or after those 200 ms, so its early state is not checked.
  if (departure == Departure::kWhileTheCallerWaits) {
    EXPECT_EQ(first_look, std::future_status::timeout) << "the Read did not wait for the line";
  }
  port.Close();
}

// An ordering added to Departure has to be listed here too, or it will not be run.
constexpr Departure kDepartures[] = {Departure::kWhileTheCallerWaits,
                                     Departure::kBeforeTheCallerWaits,
                                     Departure::kSeenByTheCallersWrite, Departure::kThenLateBytes};

// A fresh line for each ordering, in the reader loop of the version word given.
void expect_every_silent_departure_ends_the_wait(platform::VersionSource version) {
  platform::set_version_source_for_testing(version);
  for (Departure departure : kDepartures) {
    SCOPED_TRACE(static_cast<int>(departure));
    FakeLine line;
    expect_silent_departure_ends_the_wait(line, departure);
  }
  // Reached even when an assertion fails in the helper, since that returns from the helper alone.
  platform::set_version_source_for_testing(nullptr);
}

// A plain TEST, because the function makes a FakeLine for each ordering and the fixture would hold
// another beside it. The null source leaves the default version, under which the reader waits and
// then reads.
TEST(SerialPortSilentDeparture, EndsAWaitWithoutLimitInEveryOrderInTheReadLoop) {
  expect_every_silent_departure_ends_the_wait(nullptr);
}

TEST(SerialPortSilentDeparture, EndsAWaitWithoutLimitInEveryOrderInTheCommEventLoop) {
  expect_every_silent_departure_ends_the_wait(win9x_version);
}

// A comm-event wait that returns at once with no event, for ever, as it does on a hung-up line
// under Wine, must not make the reader spin.
TEST_F(SerialPortWin9x, AWaitThatEndsWithoutAnEventDoesNotMakeTheReaderSpin) {
  SerialPort port;
  ASSERT_EQ(open_pad_settings(port), 1);
  // On the silent line the wait comes back without an error as well as without an event, so a rest
  // taken after failed waits alone would not be enough.
  line.vanish_silently();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // With a 20 ms rest about 25; a spinning loop makes millions.
  EXPECT_LT(line.wait_comm_event_calls(), 100u);
  port.Close();
}

}  // namespace
