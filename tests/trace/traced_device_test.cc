// The traced device: which lines a traced port leaves in the file, how received bytes become
// whole units, a packet that the device takes in pieces stays one unit, masking, rotation, the lab
// mode, a file that fails, and many ports at once. The traced device wraps a device of the
// test's own and is driven as a port drives it.
#include "trace/traced_device.h"

#include <stdio.h>

#include <deque>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/quiet_device.h"
#include "trace/card_attacks.h"
#include "trace/pad_events.h"
#include "trace/trace_files.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace trace = pdvkit::trace;
using pdvkit_test::Event;
using pdvkit_test::Exists;
using pdvkit_test::Leak;
using pdvkit_test::Lines;
using pdvkit_test::PadLines;
using pdvkit_test::ReadFile;
using pdvkit_test::ReadPadLines;
using pdvkit_test::SetVariable;
using pdvkit_test::TrafficLines;

const uint8_t kCommand[] = {0x02, 'A', '1', 0x03, 0x73};

// A device of the test's own: reads give the queued chunks one at a time, each write takes at
// most the next of `takes` (all of it once they are used up), and its destruction is recorded.
class ScriptedDevice final : public pdvkit_test::QuietDevice {
 public:
  explicit ScriptedDevice(bool *closed) : closed_(closed) {}
  ~ScriptedDevice() override { *closed_ = true; }

  bool read(uint8_t *buffer, uint32_t capacity, uint32_t *count) override {
    *count = 0;
    if (input.empty()) return true;
    const std::string chunk = input.front();
    input.pop_front();
    *count = static_cast<uint32_t>(chunk.size() < capacity ? chunk.size() : capacity);
    std::copy(chunk.begin(), chunk.begin() + *count, buffer);
    return true;
  }
  bool write(const uint8_t *buffer, uint32_t length, uint32_t *written) override {
    *written = 0;
    if (gone) return false;  // a device that has gone takes nothing
    uint32_t take = length;
    if (!takes.empty()) {
      take = takes.front() < length ? takes.front() : length;
      takes.pop_front();
    }
    this->written.append(reinterpret_cast<const char *>(buffer), take);
    *written = take;
    return true;
  }
  bool has_vanished() override { return gone; }
  bool confirm_present() override { return !gone; }

  std::deque<std::string> input;
  bool gone = false;  // what has_vanished says
  std::deque<uint32_t> takes;
  std::string written;

 private:
  bool *closed_;
};

// One port as the trace sees it: the device it opened and what the decorator made of it.
struct Port {
  explicit Port(uint8_t number, const char *name = "/dev/ttyUSB0")
      : own(new ScriptedDevice(&closed)),
        device(trace::trace_device(own, LabelOf(number, name).c_str())) {}
  Port(uint8_t number, trace::TraceClock *clock)
      : own(new ScriptedDevice(&closed)),
        device(trace::trace_device(own, LabelOf(number, "/dev/ttyUSB0").c_str(), clock)) {}
  // The label a port's open gives the decorator.
  static std::string LabelOf(uint8_t number, const char *name) {
    return "COM" + std::to_string(number) + " = " + name;
  }
  ~Port() { Close(); }
  // `own` is gone once the port has closed.
  bool traced() const { return device != own; }
  void Close() {
    if (device != nullptr) pdvkit::platform::close_serial_device(device);
    device = nullptr;
  }
  // Writes as the port's write loop does: after a short device write, the rest at once.
  void Send(const std::string &bytes) {
    const uint8_t *at = reinterpret_cast<const uint8_t *>(bytes.data());
    uint32_t left = static_cast<uint32_t>(bytes.size());
    while (left > 0) {
      uint32_t written = 0;
      if (!device->write(at, left, &written) || written == 0) break;
      at += written;
      left -= written;
    }
  }
  void Send(const uint8_t *bytes, size_t length) {
    Send(std::string(reinterpret_cast<const char *>(bytes), length));
  }
  // Bytes arriving in one device read of the reader.
  void Receive(const std::string &bytes) {
    own->input.push_back(bytes);
    uint8_t buffer[2048];
    uint32_t count = 0;
    ASSERT_TRUE(device->read(buffer, sizeof buffer, &count));
    ASSERT_EQ(count, bytes.size());
    ASSERT_EQ(std::string(reinterpret_cast<char *>(buffer), count), bytes);
  }

  bool closed = false;
  ScriptedDevice *own;
  pdvkit::platform::SerialDevice *device;
};

class TracedDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = pdvkit_test::TestTraceFile("pdvkit_traced_device_");
    remove(path_.c_str());
    remove((path_ + ".1").c_str());
    SetVariable("PDVKIT_TRACE", path_);
    SetVariable("PDVKIT_TRACE_MAX", "");
    SetVariable("PDVKIT_TRACE_CLEAR", "");
  }
  void TearDown() override {
    SetVariable("PDVKIT_TRACE", "");
    SetVariable("PDVKIT_TRACE_MAX", "");
    SetVariable("PDVKIT_TRACE_CLEAR", "");
    remove(path_.c_str());
    remove((path_ + ".1").c_str());
  }

  std::string path_;
};

TEST_F(TracedDeviceTest, OneExchangeLineByLine) {
  Port port(7);
  ASSERT_TRUE(port.traced());
  port.Send(kCommand, sizeof kCommand);
  // The ACK and the answer arrive in pieces; the answer is written once it is whole.
  port.Receive("\x06\x02O");
  port.Receive("K\x03");
  port.Receive("\x07");
  port.Send("\x06");
  trace::exchange_ended(port.device, 0x0000, 504321);
  EXPECT_EQ(port.own->written, std::string(reinterpret_cast<const char *>(kCommand), 5) + "\x06");
  port.Close();
  EXPECT_TRUE(port.closed);  // the traced device closes the one it wraps

  const std::vector<std::string> all = Lines(ReadFile(path_));
  ASSERT_EQ(all.size(), 6u) << ReadFile(path_);
  EXPECT_EQ(Event(all[0]), pdvkit_test::kRuleNote);  // the session says how it masks
  const std::vector<std::string> lines(all.begin() + 1, all.end());
  EXPECT_EQ(Event(lines[0]), "host > pad  02 41 31 03 73  STX 'A1' ETX LRC=73");
  EXPECT_EQ(Event(lines[1]), "pad > host  06  ACK");
  EXPECT_EQ(Event(lines[2]), "pad > host  02 4f 4b 03 07  STX 'OK' ETX LRC=07");
  EXPECT_EQ(Event(lines[3]), "host > pad  06  ACK");
  EXPECT_EQ(Event(lines[4]), "end  ppOk  504 ms");
  // The head of each line: local time with milliseconds, the process id, the port.
  const std::string &line = lines[0];
  ASSERT_GT(line.size(), 30u);
  EXPECT_EQ(line[4], '-');
  EXPECT_EQ(line[10], ' ');
  EXPECT_EQ(line[19], '.');
  EXPECT_EQ(line.compare(23, 6, "  pid "), 0);
  EXPECT_NE(line.find("  COM7 = /dev/ttyUSB0  "), std::string::npos) << line;
#ifndef _WIN32
  struct stat st;
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
}

// One `gone` line for each departure, whichever call of the reader or the caller sees it first,
// after what came of the frame the device was sending.
TEST_F(TracedDeviceTest, ADepartureIsOneGoneLine) {
  Port port(7);
  port.Send(kCommand, sizeof kCommand);
  port.Receive("\x06\x02OK");
  port.own->gone = true;
  port.device->wait_before_read();
  port.device->confirm_present();
  port.Send(kCommand, sizeof kCommand);
  port.own->gone = false;  // the adapter is back
  port.Receive("\x06");
  port.own->gone = true;
  uint32_t written = 0;
  port.device->write(kCommand, sizeof kCommand, &written);
  port.Close();
  const std::vector<std::string> all = Lines(ReadFile(path_));
  std::vector<std::string> events;
  for (size_t i = 1; i < all.size(); ++i) events.push_back(Event(all[i]));
  // The copies written after each departure reached no line, and are not traced.
  const std::vector<std::string> expected = {
      "host > pad  02 41 31 03 73  STX 'A1' ETX LRC=73",
      "pad > host  06  ACK",
      "pad > host  02 4f 4b  STX 'OK'  (no end character)",
      "gone",
      "pad > host  06  ACK",
      "gone",
  };
  EXPECT_EQ(events, expected) << ReadFile(path_);
}

// Once the device has gone, the link's further attempts reach no line: the trace shows the copy
// that went out before, and none of those after, so that a reader counts only what was sent.
TEST_F(TracedDeviceTest, CopiesAfterTheDeviceWentAreNotTraced) {
  Port port(7);
  port.Send(kCommand, sizeof kCommand);
  port.own->gone = true;
  port.device->wait_before_read();  // the reader sees the departure
  for (int attempt = 1; attempt < 5; ++attempt) port.Send(kCommand, sizeof kCommand);
  EXPECT_EQ(port.own->written.size(), sizeof kCommand);
  port.Close();
  std::vector<std::string> events;
  for (const std::string &line : TrafficLines(ReadFile(path_))) events.push_back(Event(line));
  const std::vector<std::string> expected = {"host > pad  02 41 31 03 73  STX 'A1' ETX LRC=73",
                                             "gone"};
  EXPECT_EQ(events, expected) << ReadFile(path_);
}

TEST_F(TracedDeviceTest, ReceivedUnitsAcrossReads) {
  Port port(7);
  port.Send(kCommand, sizeof kCommand);
  port.Receive("xy");  // stray bytes: a unit once a control character follows
  port.Receive(
      "\x15\x02"
      "A");                              // NAK, then a frame that never ends
  port.Send(kCommand, sizeof kCommand);  // the host speaks: the rest is written
  port.Close();
  const std::vector<std::string> lines = TrafficLines(ReadFile(path_));
  ASSERT_EQ(lines.size(), 5u) << ReadFile(path_);
  EXPECT_EQ(Event(lines[1]), "pad > host  78 79  'xy'");
  EXPECT_EQ(Event(lines[2]), "pad > host  15  NAK");
  EXPECT_EQ(Event(lines[3]), "pad > host  02 41  STX 'A'  (no end character)");
  EXPECT_EQ(Event(lines[4]).substr(0, 12), "host > pad  ");
}

TEST_F(TracedDeviceTest, CardNumberMaskedInBothDirectionsAcrossReads) {
  Port port(7);
  port.Send(
      std::string("\x02"
                  "C1 4111111111111111\x03"
                  "\x00",
                  22));
  port.Receive(
      "\x02"
      "54111111");
  port.Receive("11111111=2512\x03");
  port.Receive("\x01");
  port.Close();
  const std::string text = ReadFile(path_);
  // The command's "1" and the card number are digit groups joined by a blank: one run of 17.
  EXPECT_NE(text.find("'C1 41111*******1111'"), std::string::npos) << text;
  EXPECT_NE(text.find("'541111******1111=****'"), std::string::npos) << text;
  EXPECT_EQ(text.find("4111111111111111"), std::string::npos) << text;
  EXPECT_EQ(text.find("5411111111111111"), std::string::npos) << text;
  // The hex shows the masked bytes too.
  EXPECT_NE(text.find("35 34 31 31 31 31 2a 2a 2a 2a 2a 2a 31 31 31 31"), std::string::npos);
  EXPECT_EQ(text.find("31 31 31 31 31 31 31 31 31 31"), std::string::npos) << text;
}

// The port's write loop hands the device the rest of a packet after a short write; the trace
// shows the packet once, whole, and masks it as one frame.
TEST_F(TracedDeviceTest, APacketTheDeviceTakesInPiecesIsOneUnit) {
  const std::string card =
      "\x02"
      "C1 4111111111111111\x03";
  uint8_t check = 0;
  for (size_t i = 1; i < card.size(); ++i) check ^= static_cast<uint8_t>(card[i]);
  const std::string packet = card + static_cast<char>(check);
  Port port(7);
  port.own->takes = {3, 7, 1};  // the card number is cut between two writes
  port.Send(packet);
  port.Send(packet);  // a new packet, taken whole: a line of its own
  EXPECT_EQ(port.own->written, packet + packet);
  port.Close();
  const std::vector<std::string> lines = TrafficLines(ReadFile(path_));
  ASSERT_EQ(lines.size(), 2u) << ReadFile(path_);
  for (const std::string &line : lines) {
    EXPECT_NE(Event(line).find("STX 'C1 41111*******1111' ETX LRC="), std::string::npos) << line;
    EXPECT_EQ(Event(line).find("wrong"), std::string::npos) << line;
  }
}

TEST_F(TracedDeviceTest, LabModeSaysSoOnceAtTheHeadOfANewFileAndMasksNothing) {
  SetVariable("PDVKIT_TRACE_CLEAR", "1");
  {
    Port port(7);
    port.Receive("4111111111111111\x06");
  }
  // A second port on the file that is no longer new says it again where its lines begin.
  {
    Port port(8);
    port.Receive("\x06");
  }
  const std::vector<std::string> lines = Lines(ReadFile(path_));
  ASSERT_EQ(lines.size(), 5u) << ReadFile(path_);
  const std::string note =
      "note  card data is NOT masked in this file (PDVKIT_TRACE_CLEAR=1, for lab use only)";
  EXPECT_EQ(Event(lines[0]), note);
  EXPECT_EQ(Event(lines[1]),
            "pad > host  34 31 31 31 31 31 31 31 31 31 31 31 31 31 31 31  '4111111111111111'");
  EXPECT_EQ(Event(lines[2]), "pad > host  06  ACK");
  EXPECT_EQ(Event(lines[3]), note);
  EXPECT_NE(lines[3].find("COM8"), std::string::npos);
  EXPECT_EQ(Event(lines[4]), "pad > host  06  ACK");
}

// A limit that is no positive number of bytes is not taken: the default (10 MB) holds, and a
// few lines stay in one file.
TEST_F(TracedDeviceTest, ALimitThatIsNoNumberFallsBackToTheDefault) {
  for (const char *max : {"0", "", "x", "12x", "-300", "99999999999999999999999"}) {
    SCOPED_TRACE(std::string("PDVKIT_TRACE_MAX=") + max);
    remove(path_.c_str());
    SetVariable("PDVKIT_TRACE_MAX", max);
    {
      Port port(7);
      for (int i = 0; i < 5; ++i) port.Send(kCommand, sizeof kCommand);
    }
    EXPECT_FALSE(Exists(path_ + ".1"));
    EXPECT_EQ(TrafficLines(ReadFile(path_)).size(), 5u) << ReadFile(path_);
  }
}

// What the pad sent last, however it ends, is written before the close.
TEST_F(TracedDeviceTest, WhatCameBeforeTheCloseIsWrittenBeforeIt) {
  {
    Port port(7);
    trace::pad_opened(port.device, "0.1.0");
    port.Receive("4111111111");
    port.Receive(
        "\x02"
        "AB");
    trace::pad_closing(port.device);
  }
  std::vector<std::string> events;
  for (const std::string &line : Lines(ReadFile(path_))) events.push_back(Event(line));
  ASSERT_EQ(events.size(), 5u) << ReadFile(path_);
  EXPECT_EQ(events[2], "pad > host  2a 2a 2a 2a 2a 2a 2a 2a 2a 2a  '**********'");
  EXPECT_EQ(events[3], "pad > host  02 41 42  STX 'AB'  (no end character)");
  EXPECT_EQ(events[4], "close");
}

TEST_F(TracedDeviceTest, RotatesPastTheLimit) {
  SetVariable("PDVKIT_TRACE_MAX", "300");
  Port port(7);
  for (int i = 0; i < 10; ++i) port.Send(kCommand, sizeof kCommand);
  port.Close();
  const std::string current = ReadFile(path_), older = ReadFile(path_ + ".1");
  EXPECT_LE(current.size(), 300u);
  EXPECT_LE(older.size(), 300u);
  EXPECT_FALSE(older.empty());
  // Every line went somewhere whole: the last two files hold the last lines.
  const size_t kept = TrafficLines(current).size() + TrafficLines(older).size();
  EXPECT_GE(kept, 2u);
  // Each file begins with the note of the masking rule, so that it replays alone.
  EXPECT_EQ(Event(Lines(current)[0]), pdvkit_test::kRuleNote);
  EXPECT_EQ(Event(Lines(older)[0]), pdvkit_test::kRuleNote);
  for (const std::string &line : TrafficLines(older + current)) {
    EXPECT_NE(line.find("STX 'A1' ETX LRC=73"), std::string::npos) << line;
  }
}

// FILE.1 is a folder, so the full file cannot be moved aside: the session says so and stops
// tracing, and the file grows no further than its limit and that note. The port goes on. A later
// session that finds the file so says nothing more, since its last line is already that note: a
// till that opens its pad for each sale would otherwise grow the file by a note each time.
TEST_F(TracedDeviceTest, ARotationThatCannotHappenStopsTheTraceWithOneNote) {
  const struct {
    const char *max;
    int sessions;
    int packets;  // of each session
  } kCases[] = {{"300", 1, 20}, {"1500", 50, 1}};
  const std::string rotated = path_ + ".1";
  for (const auto &c : kCases) {
    SCOPED_TRACE(std::to_string(c.sessions) + " sessions, limit " + c.max);
    remove(path_.c_str());
#ifdef _WIN32
    ASSERT_TRUE(CreateDirectoryA(rotated.c_str(), nullptr));
#else
    ASSERT_EQ(mkdir(rotated.c_str(), 0700), 0);
#endif
    SetVariable("PDVKIT_TRACE_MAX", c.max);
    for (int session = 0; session < c.sessions; ++session) {
      Port port(static_cast<uint8_t>(1 + session % 8));
      for (int i = 0; i < c.packets; ++i) port.Send(kCommand, sizeof kCommand);
      trace::exchange_ended(port.device, 0x0000, 1000);
      // Every packet still went out.
      EXPECT_EQ(port.own->written.size(), static_cast<size_t>(c.packets) * sizeof kCommand);
    }
#ifdef _WIN32
    RemoveDirectoryA(rotated.c_str());
#else
    rmdir(rotated.c_str());
#endif
    const std::string text = ReadFile(path_);
    const std::vector<std::string> lines = Lines(text);
    ASSERT_GE(lines.size(), 2u) << text;
    const std::string stop = "note  tracing stopped: the full file cannot be moved aside";
    EXPECT_EQ(Event(lines.back()), stop) << text;
    EXPECT_LE(text.size(), std::stoul(c.max) + lines.back().size() + 1) << text;
    EXPECT_EQ(Event(lines[0]), pdvkit_test::kRuleNote);
    size_t stops = 0;
    for (const std::string &line : lines) stops += Event(line) == stop ? 1 : 0;
    EXPECT_EQ(stops, 1u) << text;
  }
}

// A file whose last line a full disk or a power loss cut: the next session begins on a line of
// its own, so that the cut line stays one line and the note stays readable.
TEST_F(TracedDeviceTest, ASessionAfterACutLineStartsOnALineOfItsOwn) {
  const std::string cut =
      "2027-01-02 18:14:23.006  pid 7835  COM1 = /dev/ttyUSB0  pad > host  02 41";
  {
    std::ofstream made(path_, std::ios::binary);
    made << "2027-01-02 18:14:23.005  pid 7835  COM1 = /dev/ttyUSB0  note  card data masked under "
            "rule 3\n"
         << cut;
  }
#ifndef _WIN32
  ASSERT_EQ(chmod(path_.c_str(), 0600), 0);
#endif
  {
    Port port(7);
    ASSERT_TRUE(port.traced());
    port.Send(kCommand, sizeof kCommand);
  }
  const std::string text = ReadFile(path_);
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 4u) << text;
  EXPECT_EQ(lines[1], cut);
  EXPECT_EQ(Event(lines[2]), pdvkit_test::kRuleNote);
  EXPECT_EQ(Event(lines[3]), "host > pad  02 41 31 03 73  STX 'A1' ETX LRC=73");
}

#ifndef _WIN32
// Under a file size limit a line is cut short; the session's next line starts on a line of its
// own, not glued onto the cut one. The limit is set in a child process, which alone has it.
TEST_F(TracedDeviceTest, TheLineAfterACutOneStartsOnALineOfItsOwn) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    Port port(7);
    struct stat st;
    if (!port.traced() || stat(path_.c_str(), &st) != 0) _exit(100);
    struct rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlim_t unlimited = limit.rlim_cur;
    limit.rlim_cur = static_cast<rlim_t>(st.st_size) + 20;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(101);
    port.Send(kCommand, sizeof kCommand);  // cut after 20 bytes
    limit.rlim_cur = unlimited;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(102);
    port.Send("\x06");
    port.Close();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the child could not set up";
  const std::string text = ReadFile(path_);
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 3u) << text;
  EXPECT_EQ(Event(lines[0]), pdvkit_test::kRuleNote);
  EXPECT_EQ(lines[1].size(), 20u) << text;  // the cut line, as far as it went
  EXPECT_EQ(Event(lines[2]), "host > pad  06  ACK") << text;
  EXPECT_EQ(text.back(), '\n');
}

// A file that its group or others may read is traced into, and the session says so at its start.
// (A file the session creates is its owner's alone, and has no such note: see the first test.)
TEST_F(TracedDeviceTest, AFileOthersMayReadIsNotedAtTheSessionsStart) {
  FILE *made = fopen(path_.c_str(), "w");
  ASSERT_NE(made, nullptr);
  fclose(made);
  ASSERT_EQ(chmod(path_.c_str(), 0644), 0);
  Port port(7);
  ASSERT_TRUE(port.traced());
  port.Send(kCommand, sizeof kCommand);
  port.Close();
  const std::vector<std::string> lines = Lines(ReadFile(path_));
  ASSERT_EQ(lines.size(), 3u) << ReadFile(path_);
  EXPECT_EQ(Event(lines[0]), pdvkit_test::kRuleNote);
  EXPECT_EQ(Event(lines[1]), "note  this file is readable by other users");
  EXPECT_EQ(Event(lines[2]), "host > pad  02 41 31 03 73  STX 'A1' ETX LRC=73");
}
#endif

TEST_F(TracedDeviceTest, NothingWithoutTheVariable) {
  SetVariable("PDVKIT_TRACE", "");
  Port port(7);
  EXPECT_FALSE(port.traced());
  port.Send(kCommand, sizeof kCommand);
  trace::exchange_ended(port.device, 0x0000, 1000);  // a device that is not traced: nothing
  port.Close();
  EXPECT_TRUE(port.closed);
  EXPECT_FALSE(Exists(path_));
}

TEST_F(TracedDeviceTest, AFileThatCannotOpenTracesNothing) {
  SetVariable("PDVKIT_TRACE", ::testing::TempDir() + "no_such_folder/x/trace.log");
  Port port(7);
  EXPECT_FALSE(port.traced());  // the port keeps its own device
  EXPECT_FALSE(port.closed);
  port.Send(kCommand, sizeof kCommand);
  EXPECT_EQ(port.own->written.size(), sizeof kCommand);
}

TEST_F(TracedDeviceTest, PortsAreTracedApart) {
  Port port(7), other(8, "/dev/ttyUSB1");
  port.Receive(
      "\x02"
      "AB");
  other.Receive("\x06");
  port.Receive(std::string("\x03\x00", 2));
  other.Close();
  port.Close();
  const std::vector<std::string> lines = TrafficLines(ReadFile(path_));
  ASSERT_EQ(lines.size(), 2u) << ReadFile(path_);
  EXPECT_NE(lines[0].find("COM8 = /dev/ttyUSB1"), std::string::npos);
  EXPECT_EQ(Event(lines[0]), "pad > host  06  ACK");
  EXPECT_NE(lines[1].find("COM7 = /dev/ttyUSB0"), std::string::npos);
  EXPECT_EQ(Event(lines[1]), "pad > host  02 41 42 03 00  STX 'AB' ETX LRC=00");
}

// Each port owns its session: there is no table of them to run out of.
TEST_F(TracedDeviceTest, TwentyPortsAtOnce) {
  constexpr int kPorts = 20;
  std::vector<std::unique_ptr<Port>> ports;
  for (int i = 1; i <= kPorts; ++i) {
    ports.emplace_back(new Port(static_cast<uint8_t>(i)));
    EXPECT_TRUE(ports.back()->traced()) << i;
  }
  for (auto &port : ports) port->Send(kCommand, sizeof kCommand);
  ports.clear();
  const std::vector<std::string> lines = TrafficLines(ReadFile(path_));
  ASSERT_EQ(lines.size(), static_cast<size_t>(kPorts)) << ReadFile(path_);
  for (int i = 1; i <= kPorts; ++i) {
    EXPECT_NE(lines[static_cast<size_t>(i - 1)].find("  COM" + std::to_string(i) + " = "),
              std::string::npos)
        << lines[static_cast<size_t>(i - 1)];
  }
}

// ---- Pauses and card numbers, on a clock of the test's own -------------------------------------

// The clocks of a traced device, moved by the test, so that pauses cost nothing.
class FakeClock final : public trace::TraceClock {
 public:
  uint64_t monotonic_us() override { return now_us; }
  uint64_t wall_clock_us() override { return 1700000000000000ull + now_us; }
  void advance_ms(uint64_t ms) { now_us += ms * 1000u; }
  uint64_t now_us = 5000000;
};

// A frame around `text`: STX text ETX check, or SI text SO check.
std::string Packet(const std::string &text, bool stx = true) {
  const std::string body = text + (stx ? "\x03" : "\x0E");
  uint8_t check = 0;
  for (unsigned char c : body) check ^= c;
  return (stx ? "\x02" : "\x0F") + body + std::string(1, static_cast<char>(check));
}

const std::string kCard = "4111111111111111";

// `text` followed by capital letters that make its frame's check character `check`.
std::string TextWithCheck(const std::string &text, uint8_t check) {
  for (char a = 'A'; a <= 'Z'; ++a) {
    for (char b = 'A'; b <= 'Z'; ++b) {
      const std::string candidate = text + a + b;
      if (static_cast<uint8_t>(Packet(candidate).back()) == check) return candidate;
    }
  }
  return text;
}

// The pad pauses once inside its answer; the link takes the answer as long as the pause is no
// longer than 500 ms, and the trace keeps it one unit with its check character for as long as
// the reader may make a pause of 500 ms look (two reader periods more).
TEST_F(TracedDeviceTest, AFrameIsOneUnitUpToTheLinksPauseBetweenBytes) {
  const std::string late_ack = Packet(TextWithCheck(kCard, 0x06));
  ASSERT_EQ(late_ack.back(), '\x06');
  const std::string card = Packet(kCard);
  struct Case {
    const std::string *packet;
    size_t cut;
    uint64_t pause_ms;
    bool one_unit;
  } const kCases[] = {
      {&card, 9, 450, true},  // "41111111" and "11111111": too short to mask apart
      {&card, 9, 539, true},
      {&late_ack, late_ack.size() - 1, 450, true},  // the check character, 0x06, comes late
      {&late_ack, late_ack.size() - 1, 539, true},
      {&card, 9, 545, false},
      {&late_ack, late_ack.size() - 1, 700, false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.cut) + " bytes, then " + std::to_string(c.pause_ms) + " ms");
    remove(path_.c_str());
    FakeClock clock;
    {
      Port port(7, &clock);
      port.Receive(c.packet->substr(0, c.cut));
      clock.advance_ms(c.pause_ms);
      port.Receive(c.packet->substr(c.cut));
    }
    const PadLines lines = ReadPadLines(ReadFile(path_));
    EXPECT_EQ(Leak(kCard, lines), "") << ReadFile(path_);
    if (c.one_unit) {
      ASSERT_EQ(lines.names.size(), 1u) << ReadFile(path_);
      EXPECT_EQ(lines.bytes[0], *c.packet == card
                                    ? Packet("411111******1111")
                                    : Packet(TextWithCheck(kCard, 0x06).replace(6, 6, "******")));
      EXPECT_EQ(lines.names[0].find("wrong"), std::string::npos) << lines.names[0];
    } else {
      // A frame the link does not take either: its start shows none of its digits.
      ASSERT_EQ(lines.names.size(), 2u) << ReadFile(path_);
      EXPECT_NE(lines.names[0].find("(no end character)"), std::string::npos);
      EXPECT_EQ(lines.bytes[0].find_first_of("0123456789"), std::string::npos) << lines.names[0];
      // Its rest is named as such, the check character as one even when it is 0x06.
      EXPECT_NE(lines.names[1].find("LRC="), std::string::npos) << lines.names[1];
      EXPECT_NE(lines.names[1].find("(the rest of a frame)"), std::string::npos);
      EXPECT_EQ(lines.names[1].find("ACK"), std::string::npos) << lines.names[1];
    }
  }
}

// The host NAKs a frame that paused too long, and the pad goes on with its rest before it sends
// the frame again: neither part, nor both together, shows more than the whole frame does.
TEST_F(TracedDeviceTest, TheRestOfAFrameAfterTheHostsNakShowsNoDigit) {
  FakeClock clock;
  const std::string packet = Packet("PAN" + kCard + "=2512");
  {
    Port port(7, &clock);
    port.Receive(packet.substr(0, 12));
    clock.advance_ms(505);
    port.Send("\x15");
    clock.advance_ms(20);
    port.Receive(packet.substr(12));
    clock.advance_ms(60);
    port.Receive(packet);
  }
  const PadLines lines = ReadPadLines(ReadFile(path_));
  ASSERT_EQ(lines.names.size(), 3u) << ReadFile(path_);
  EXPECT_EQ(Leak(kCard, lines), "") << ReadFile(path_);
  EXPECT_EQ(lines.bytes[1].find_first_of("0123456789"), std::string::npos) << lines.names[1];
  EXPECT_EQ(lines.bytes[1].back(), packet.back());  // its check character stays
  EXPECT_EQ(lines.bytes[2], Packet("PAN411111******1111=****"));
}

// Answers built to cut a card number where the pad chooses (a pause, a control character, the
// other framing's end character, the length of a line): outside a whole frame no digit reaches
// the file, in the text or in the hex.
TEST_F(TracedDeviceTest, NoDigitOutsideAWholeFrameWhateverTheCut) {
  for (const pdvkit_test::CardAttack &attack : pdvkit_test::CardAttacks()) {
    SCOPED_TRACE(attack.name);
    remove(path_.c_str());
    FakeClock clock;
    {
      Port port(7, &clock);
      port.Send(Packet("C1"));
      port.Receive("\x06");
      for (const pdvkit_test::PadPiece &piece : attack.pieces) {
        if (piece.after_ms > 500) {
          clock.advance_ms(500);  // the link NAKs a frame quiet for that long
          port.Send("\x15");
          clock.advance_ms(piece.after_ms - 500);
        } else {
          clock.advance_ms(piece.after_ms);
        }
        port.Receive(piece.bytes);
      }
      clock.advance_ms(600);
      trace::exchange_ended(port.device, 0, 0);
    }
    const std::string text = ReadFile(path_);
    const PadLines lines = ReadPadLines(text);
    EXPECT_EQ(Leak(attack.card, lines), "") << text;
    // The hex of every line, so the names made of it too.
    EXPECT_EQ(lines.joined.find_first_of("0123456789"), std::string::npos) << text;
  }
  // The same number in a whole frame keeps its first six and last four.
  remove(path_.c_str());
  {
    Port port(7);
    port.Receive(Packet("AB" + kCard));
  }
  EXPECT_EQ(ReadPadLines(ReadFile(path_)).bytes.at(0), Packet("AB411111******1111"));
}

// For any answer that holds card numbers, framed or not, cut anywhere and paused anyhow, as a
// pad may send it and the link may answer it, and for any command that holds one, no 7 digits
// of a hidden middle reach the file: in any line's text, nor in the hex of the lines joined.
TEST_F(TracedDeviceTest, PropertyNoHiddenDigitsWhateverTheCutsAndPauses) {
  const char *seed_text = getenv("PDVKIT_PROPERTY_SEED");
  const uint32_t seed = seed_text != nullptr
                            ? static_cast<uint32_t>(strtoul(seed_text, nullptr, 10))
                            : std::random_device{}();
  printf("PropertyNoHiddenDigitsWhateverTheCutsAndPauses: seed %u (PDVKIT_PROPERTY_SEED)\n", seed);
  RecordProperty("seed", std::to_string(seed));
  std::mt19937 random(seed);
  auto pick = [&random](size_t low, size_t high) {  // low to high, both included
    return std::uniform_int_distribution<size_t>(low, high)(random);
  };
  auto letters = [&](size_t most) {
    std::string text;
    for (size_t n = pick(0, most); n > 0; --n) text += static_cast<char>('A' + pick(0, 25));
    return text;
  };
  // Pauses: within a unit, past the unit pause, near the link's pause, past the frame pause.
  auto pause_ms = [&]() -> uint64_t {
    switch (pick(0, 3)) {
      case 0:
        return pick(0, 60);
      case 1:
        return pick(300, 499);
      case 2:
        return pick(500, 545);
      default:
        return pick(546, 1500);
    }
  };
  auto new_card = [&]() {
    std::string card(pick(13, 19), '0');
    card[0] = static_cast<char>('1' + pick(0, 8));
    for (size_t i = 1; i < card.size(); ++i) card[i] = static_cast<char>('0' + pick(0, 9));
    return card;
  };
  // The number as a pad may write it: whole or in groups.
  auto written = [&](const std::string &card) {
    std::string number;
    const char joiners[] = {'\0', ' ', '-', '.'};
    const char joiner = joiners[pick(0, 3)];
    for (size_t i = 0; i < card.size(); ++i) {
      if (joiner != '\0' && i > 0 && i % 4 == 0) number += joiner;
      number += card[i];
    }
    return number;
  };
  const std::string tracks[] = {"", "=2512101", "D2512101000", "^DOE/JOHN^2512",
                                std::string("\x1C") + "OK"};
  constexpr int kAnswers = 2000;
  for (int round = 0; round < kAnswers; ++round) {
    std::vector<std::string> cards = {new_card()};
    if (pick(0, 3) == 0) cards.push_back(new_card());  // two numbers in one answer
    const bool stx = pick(0, 1) == 0;
    // Bytes a frame's text may hold between its fields: the other framing's end character, an
    // ACK or a NAK.
    const std::string strays[] = {"", stx ? "\x0E" : "\x03", "\x06", "\x15"};
    std::string text = letters(4) + strays[pick(0, 3)];
    for (const std::string &card : cards) {
      text += written(card) + tracks[pick(0, 4)] + letters(3) + strays[pick(0, 3)];
    }
    // Most answers are frames; some are bytes outside any frame, longer than a line at times,
    // with a track separator early.
    const bool framed = pick(0, 4) != 0;
    const std::string answer =
        framed ? Packet(text, stx)
               : std::string(1, "D=^X"[pick(0, 3)]) + std::string(pick(0, 1100), 'X') + text + "Y";
    const bool card_in_command = pick(0, 4) == 0;
    const std::string command = card_in_command ? Packet("C1 " + written(cards[0])) : Packet("C1");
    SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round) + ": " + text);

    remove(path_.c_str());
    FakeClock clock;
    {
      Port port(7, &clock);
      port.Send(command);
      port.Receive("\x06");
      // Each transmission of the answer until one goes through whole, or the pad stops.
      for (int attempt = 0; attempt < 3; ++attempt) {
        size_t from = 0;
        bool nak = false;
        const size_t cuts = pick(0, 3);
        for (size_t cut = 0; cut <= cuts && from < answer.size(); ++cut) {
          const size_t to = cut == cuts ? answer.size() : pick(from + 1, answer.size());
          port.Receive(answer.substr(from, to - from));
          from = to;
          if (from == answer.size()) break;
          const uint64_t pause = pause_ms();
          if (pause > 500) {
            // The link NAKs a frame quiet for 500 ms; the pad may go on or drop the rest.
            clock.advance_ms(500 + pick(0, 20));
            port.Send("\x15");
            clock.advance_ms(pause > 520 ? pause - 520 : 0);
            nak = true;
            if (pick(0, 1) == 0) break;
          } else {
            clock.advance_ms(pause);
          }
        }
        if (from < answer.size() && pick(0, 4) == 0) break;  // a stall or an unplug: no more
        if (!nak && from == answer.size()) {
          port.Send("\x06");
          break;
        }
        if (!nak) port.Send("\x15");
        clock.advance_ms(pick(0, 100));
      }
      if (pick(0, 1) == 0) trace::exchange_ended(port.device, 0, 0);
    }
    const std::string trace_text = ReadFile(path_);
    for (const std::string &card : cards) {
      ASSERT_EQ(Leak(card, ReadPadLines(trace_text)), "") << trace_text;
      ASSERT_EQ(Leak(card, ReadPadLines(trace_text, "host > pad")), "") << trace_text;
    }
  }
}

}  // namespace
