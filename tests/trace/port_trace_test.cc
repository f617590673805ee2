// The trace as the library installs it: a host that uses the exported SerialPort, with no pad,
// is traced; so are twenty ports at once, a packet that the device takes in short writes, and the
// end of each exchange of the flat functions and the pad handles. Over the fake line.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdvkit/pad_handle.h"
#include "pdvkit/pinpad.h"
#include "pdvkit/transport.hpp"
#include "support/fake_serial_device.h"
#include "trace/trace_files.h"

namespace {

using pdvkit_test::Event;
using pdvkit_test::FakeLine;
using pdvkit_test::Lines;
using pdvkit_test::ReadFile;
using pdvkit_test::SetVariable;
using pdvkit_test::TrafficLines;

// The last byte is the check character, the XOR of everything after STX: 0x41 ^ 0x31 ^ 0x03 =
// 0x73, which the trace shows as LRC=73.
const uint8_t kCommand[] = {0x02, 'A', '1', 0x03, 0x73};

class PortTraceTest : public ::testing::Test {
 protected:
  // The tests count the lines of the trace, so a file left by an earlier run has to go before a
  // port is opened.
  void SetUp() override {
    path_ = pdvkit_test::TestTraceFile("pdvkit_port_trace_");
    remove(path_.c_str());
    SetVariable("PDVKIT_TRACE", path_);
  }
  void TearDown() override {
    SetVariable("PDVKIT_TRACE", "");
    remove(path_.c_str());
  }

  static int Open(SerialPort &port, uint8_t number) {
    return port.Open(number, 1200, 7, 2, 0, nullptr, 512, 512);
  }

  // A new fixture is built for each test, so queued answers, write limits and recorded calls don't
  // carry over. The ports in a test body are destroyed before this line is.
  FakeLine line_;
  std::string path_;
};

TEST_F(PortTraceTest, AHostOfTheSerialPortAloneIsTraced) {
  SerialPort port;
  ASSERT_EQ(Open(port, 3), 1);
  // The reply has to be queued before the write that sets it off.
  line_.answer_next_write({{0x06}});
  const uint32_t length = sizeof kCommand;
  ASSERT_EQ(port.Write(length, kCommand), 1);
  uint8_t ack = 0;
  const uint32_t one = 1;
  ASSERT_EQ(port.Read(one, &ack, 5000), 1);
  EXPECT_EQ(ack, 0x06);
  port.Close();
  char name[64];
  // The expected device name comes from the platform layer, so the test holds no device path of
  // its own.
  ASSERT_TRUE(pdvkit::platform::port_device_name(3, name, sizeof name));
  const std::vector<std::string> lines = TrafficLines(ReadFile(path_));
  ASSERT_EQ(lines.size(), 2u) << ReadFile(path_);
  EXPECT_NE(lines[0].find("  COM3 = " + std::string(name) + "  "), std::string::npos) << lines[0];
  EXPECT_EQ(Event(lines[0]), "host > pad  02 41 31 03 73  STX 'A1' ETX LRC=73");
  EXPECT_EQ(Event(lines[1]), "pad > host  06  ACK");
}

TEST_F(PortTraceTest, TwentyPortsAtOnce) {
  constexpr int kPorts = 20;
  SerialPort ports[kPorts];
  // All twenty ports are open before the first one writes, so their sessions overlap.
  for (int i = 0; i < kPorts; ++i) ASSERT_EQ(Open(ports[i], static_cast<uint8_t>(i + 1)), 1) << i;
  for (int i = 0; i < kPorts; ++i) {
    // Each port sends its own letter, from 'A' on COM1 to 'T' on COM20. The check is the letter
    // XOR ETX, so 'A' gives 0x41 ^ 0x03 = 0x42.
    const uint8_t packet[] = {0x02, static_cast<uint8_t>('A' + i), 0x03,
                              static_cast<uint8_t>(('A' + i) ^ 0x03)};
    const uint32_t length = sizeof packet;
    ASSERT_EQ(ports[i].Write(length, packet), 1);
  }
  for (SerialPort &port : ports) port.Close();
  const std::vector<std::string> lines = TrafficLines(ReadFile(path_));
  ASSERT_EQ(lines.size(), static_cast<size_t>(kPorts)) << ReadFile(path_);
  for (int i = 0; i < kPorts; ++i) {
    const std::string &line = lines[static_cast<size_t>(i)];
    // The " = " after the number keeps COM1 from matching a line of COM10.
    EXPECT_NE(line.find("  COM" + std::to_string(i + 1) + " = "), std::string::npos) << line;
    EXPECT_NE(line.find(std::string("STX '") + static_cast<char>('A' + i) + "' ETX"),
              std::string::npos)
        << line;
  }
}

TEST_F(PortTraceTest, APacketInShortDeviceWritesIsOneLine) {
  SerialPort port;
  ASSERT_EQ(Open(port, 3), 1);
  line_.limit_writes({2, 1});
  const uint32_t length = sizeof kCommand;
  ASSERT_EQ(port.Write(length, kCommand), 1);
  port.Close();
  // The device takes 2 of 5 bytes, then 1 of the 3 left, then the last 2. Each call offers what
  // remains, hence 5, 3, 2.
  EXPECT_EQ(line_.write_calls(), (std::vector<uint32_t>{5, 3, 2}));
  const std::vector<std::string> lines = TrafficLines(ReadFile(path_));
  ASSERT_EQ(lines.size(), 1u) << ReadFile(path_);
  EXPECT_EQ(Event(lines[0]), "host > pad  02 41 31 03 73  STX 'A1' ETX LRC=73");
}

TEST_F(PortTraceTest, EachExchangeOfTheFlatFunctionsAndTheHandlesEnds) {
  char answer[256] = {0};
  uint8_t length = 0;
  ASSERT_NE(VerifoneOpen(5), nullptr);
  // Only an ACK is queued: with 0 as the third argument the exchange succeeds without an answer
  // frame.
  line_.answer_next_write({{0x06}});
  EXPECT_EQ(VerifoneComando("A1", answer, 0, &length), PDVKIT_PP_OK);
  VerifoneClose();
  pdvkit_pad *pad = pdvkit_pad_open(6);
  ASSERT_NE(pad, nullptr);
  line_.answer_next_write({{0x06}});
  EXPECT_EQ(pdvkit_pad_command(pad, "A1", answer, 0, &length), PDVKIT_PP_OK);
  pdvkit_pad_close(pad);

  const std::vector<std::string> lines = TrafficLines(ReadFile(path_));
  ASSERT_EQ(lines.size(), 6u) << ReadFile(path_);
  // The sessions run one after the other with three lines each, so COM5 starts at index 0 and COM6
  // at index 3.
  for (size_t pad_line : {0u, 3u}) {
    const std::string port = pad_line == 0 ? "  COM5 = " : "  COM6 = ";
    for (size_t i = pad_line; i < pad_line + 3; ++i) {
      EXPECT_NE(lines[i].find(port), std::string::npos) << lines[i];
    }
    EXPECT_EQ(Event(lines[pad_line]), "host > pad  02 41 31 03 73  STX 'A1' ETX LRC=73");
    EXPECT_EQ(Event(lines[pad_line + 1]), "pad > host  06  ACK");
    // Only the first 11 characters are compared, because the duration after them varies.
    EXPECT_EQ(Event(lines[pad_line + 2]).substr(0, 11), "end  ppOk  ") << lines[pad_line + 2];
  }
}

}  // namespace
