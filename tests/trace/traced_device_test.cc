// The traced device: which lines a traced port leaves in the file, how received bytes become
// whole units, a packet that the device takes in pieces stays one unit, masking, rotation, the lab
// mode, a file that fails, and many ports at once. The traced device wraps a device of the
// test's own and is driven as a port drives it.
#include "trace/traced_device.h"

#include <stdio.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/quiet_device.h"
#include "trace/pad_events.h"
#include "trace/trace_files.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

namespace trace = pdvkit::trace;
using pdvkit_test::Event;
using pdvkit_test::Exists;
using pdvkit_test::Lines;
using pdvkit_test::ReadFile;
using pdvkit_test::TrafficLines;
using pdvkit_test::SetVariable;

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
    uint32_t take = length;
    if (!takes.empty()) {
      take = takes.front() < length ? takes.front() : length;
      takes.pop_front();
    }
    this->written.append(reinterpret_cast<const char *>(buffer), take);
    *written = take;
    return true;
  }

  std::deque<std::string> input;
  std::deque<uint32_t> takes;
  std::string written;

 private:
  bool *closed_;
};

// One port as the trace sees it: the device it opened and what the decorator made of it.
struct Port {
  explicit Port(uint8_t number, const char *name = "/dev/ttyUSB0")
      : own(new ScriptedDevice(&closed)), device(trace::trace_device(own, number, name)) {}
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
    path_ = ::testing::TempDir() + "pdvkit_traced_device_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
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

}  // namespace
