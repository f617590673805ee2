// The library's line trace as the pad link drives it: which lines a traced port leaves in the
// file, how received bytes become whole units, masking, rotation, the lab mode and a file that
// fails. The hooks are called directly, as the serial port and the exchanges call them.
#include "trace/line_hooks.h"

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace {

namespace trace = pdvkit::trace;

// An empty value removes the variable, so a test passes "" to mean unset. On Windows a null value
// does the removing; elsewhere the 1 lets setenv replace a value already there.
void SetVariable(const char *name, const std::string &value) {
#ifdef _WIN32
  SetEnvironmentVariableA(name, value.empty() ? nullptr : value.c_str());
#else
  if (value.empty()) {
    unsetenv(name);
  } else {
    setenv(name, value.c_str(), 1);
  }
#endif
}

// Binary mode keeps the length equal to the bytes on disk, which the rotation test compares with
// its limit. A file that is not there reads as an empty string.
std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Exists(const std::string &path) {
  return std::ifstream(path).good();
}

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What follows the time, pid and port of a line: "host > pad  02 41 ...".
std::string Event(const std::string &line) {
  // The port label has single spaces only, so the first double space after COM ends the head of
  // the line. If there is no COM, both searches fail and the line comes back whole.
  const size_t at = line.find("  ", line.find("COM"));
  return at == std::string::npos ? line : line.substr(at + 2);
}

const uint8_t kCommand[] = {0x02, 'A', '1', 0x03, 0x73};

// Each test traces to a file named after itself and starts without that file or its rotated ".1",
// so lines of an earlier run cannot be counted. The variables are in place before port_opened is
// called; a test that needs other values sets them before that call too.
class LineHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = ::testing::TempDir() + "pdvkit_line_hooks_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
    remove(path_.c_str());
    remove((path_ + ".1").c_str());
    SetVariable("PDVKIT_TRACE", path_);
    SetVariable("PDVKIT_TRACE_MAX", "");
    SetVariable("PDVKIT_TRACE_CLEAR", "");
#ifndef _WIN32
    SetVariable("PDVKIT_COM7", "/dev/ttyUSB0");
#endif
  }
  void TearDown() override {
    SetVariable("PDVKIT_TRACE", "");
    SetVariable("PDVKIT_TRACE_MAX", "");
    SetVariable("PDVKIT_TRACE_CLEAR", "");
    remove(path_.c_str());
    remove((path_ + ".1").c_str());
  }
  // A literal passed here becomes a string that ends at its first 0x00, so a piece with a zero
  // byte needs a std::string built with its length.
  void Receive(const void *port, const std::string &bytes) {
    trace::bytes_received(port, reinterpret_cast<const uint8_t *>(bytes.data()),
                          static_cast<uint32_t>(bytes.size()));
  }

  std::string path_;
  int port_ = 0;  // its address is the traced port
};

TEST_F(LineHooksTest, OneExchangeLineByLine) {
  trace::port_opened(&port_, 7);
  // Zero stands for no trace, as the tests without a usable file expect. The value has to be kept
  // and handed back to exchange_ended.
  const uint64_t started = trace::exchange_started();
  EXPECT_NE(started, 0u);
  trace::bytes_sent(&port_, kCommand, sizeof kCommand);
  // The ACK and the answer arrive in pieces; the answer is written once it is whole.
  Receive(&port_, "\x06\x02O");
  Receive(&port_, "K\x03");
  // ETX does not complete the frame; this byte does, as the check character: 0x4f ^ 0x4b ^ 0x03 =
  // 0x07.
  Receive(&port_, "\x07");
  const uint8_t ack = 0x06;
  trace::bytes_sent(&port_, &ack, 1);
  trace::exchange_ended(&port_, 0x0000, started);
  trace::port_closed(&port_);

  const std::vector<std::string> lines = Lines(ReadFile(path_));
  // Opening and closing the port add no line here: the five are the command, its ACK, the answer,
  // the host's ACK and the end.
  ASSERT_EQ(lines.size(), 5u) << ReadFile(path_);
  EXPECT_EQ(Event(lines[0]), "host > pad  02 41 31 03 73  STX 'A1' ETX LRC=73");
  EXPECT_EQ(Event(lines[1]), "pad > host  06  ACK");
  EXPECT_EQ(Event(lines[2]), "pad > host  02 4f 4b 03 07  STX 'OK' ETX LRC=07");
  EXPECT_EQ(Event(lines[3]), "host > pad  06  ACK");
  EXPECT_EQ(Event(lines[4]).substr(0, 11), "end  ppOk  ");
  // The head of each line: local time with milliseconds, the process id, the port.
  const std::string &line = lines[0];
  ASSERT_GT(line.size(), 30u);
  // Fixed positions work because the time is 23 characters long: the date fills 0 to 9, the space
  // is at 10, the point at 19, and the pid field starts at 23.
  EXPECT_EQ(line[4], '-');
  EXPECT_EQ(line[10], ' ');
  EXPECT_EQ(line[19], '.');
  EXPECT_EQ(line.compare(23, 6, "  pid "), 0);
#ifdef _WIN32
  EXPECT_NE(line.find("  COM7 = \\\\.\\COM7  "), std::string::npos) << line;
#else
  EXPECT_NE(line.find("  COM7 = /dev/ttyUSB0  "), std::string::npos) << line;
  struct stat st;
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
}

TEST_F(LineHooksTest, ReceivedUnitsAcrossReads) {
  trace::port_opened(&port_, 7);
  trace::bytes_sent(&port_, kCommand, sizeof kCommand);
  Receive(&port_, "xy");  // stray bytes: a unit once a control character follows
  Receive(&port_,
          "\x15\x02"
          "A");                                          // NAK, then a frame that never ends
  trace::bytes_sent(&port_, kCommand, sizeof kCommand);  // the host speaks: the rest is written
  trace::port_closed(&port_);
  const std::vector<std::string> lines = Lines(ReadFile(path_));
  ASSERT_EQ(lines.size(), 5u) << ReadFile(path_);
  EXPECT_EQ(Event(lines[1]), "pad > host  78 79  'xy'");
  EXPECT_EQ(Event(lines[2]), "pad > host  15  NAK");
  EXPECT_EQ(Event(lines[3]), "pad > host  02 41  STX 'A'  (no end character)");
  EXPECT_EQ(Event(lines[4]).substr(0, 12), "host > pad  ");
}

TEST_F(LineHooksTest, CardNumberMaskedInBothDirectionsAcrossReads) {
  trace::port_opened(&port_, 7);
  const std::string command =
      "\x02"
      "C1 4111111111111111\x03"
      "\x00";
  trace::bytes_sent(&port_, reinterpret_cast<const uint8_t *>(command.data()),
                    static_cast<uint32_t>(command.size()));
  Receive(&port_,
          "\x02"
          "54111111");
  // The card number is whole only now, with 8 digits from the first read and 8 from this one.
  // Masking has to work on the joined frame, since neither piece alone is a 16-digit number.
  Receive(&port_, "11111111=2512\x03");
  Receive(&port_, "\x01");
  trace::port_closed(&port_);
  const std::string text = ReadFile(path_);
  EXPECT_NE(text.find("'C1 411111******1111'"), std::string::npos) << text;
  EXPECT_NE(text.find("'541111******1111=****'"), std::string::npos) << text;
  EXPECT_EQ(text.find("4111111111111111"), std::string::npos) << text;
  EXPECT_EQ(text.find("5411111111111111"), std::string::npos) << text;
  // The hex shows the masked bytes too.
  EXPECT_NE(text.find("34 31 31 31 31 31 2a 2a 2a 2a 2a 2a 31 31 31 31"), std::string::npos);
  // Unmasked, 4111111111111111 would put fifteen 31s in a row; masked, its longest run is the five
  // after the 34.
  EXPECT_EQ(text.find("31 31 31 31 31 31 31 31 31 31"), std::string::npos) << text;
}

TEST_F(LineHooksTest, LabModeSaysSoFirstAndMasksNothing) {
  SetVariable("PDVKIT_TRACE_CLEAR", "1");
  trace::port_opened(&port_, 7);
  // Digits with no STX before them are held as stray bytes until the 0x06 makes them a unit.
  Receive(&port_, "4111111111111111\x06");
  trace::port_closed(&port_);
  const std::vector<std::string> lines = Lines(ReadFile(path_));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[0].find("note  card data is NOT masked"), std::string::npos) << lines[0];
  EXPECT_NE(ReadFile(path_).find("'4111111111111111'"), std::string::npos);
}

TEST_F(LineHooksTest, RotatesPastTheLimit) {
  SetVariable("PDVKIT_TRACE_MAX", "300");
  trace::port_opened(&port_, 7);
  // With the /dev/ttyUSB0 label a line is 100 characters plus the digits of the pid, so two fit in
  // 300 bytes and a third does not. Ten lines are more than the current and the older file can
  // hold together, so the oldest are lost.
  for (int i = 0; i < 10; ++i) trace::bytes_sent(&port_, kCommand, sizeof kCommand);
  trace::port_closed(&port_);
  const std::string current = ReadFile(path_), older = ReadFile(path_ + ".1");
  EXPECT_LE(current.size(), 300u);
  EXPECT_LE(older.size(), 300u);
  EXPECT_FALSE(older.empty());
  // Every line went somewhere whole: the last two files hold the last lines.
  const size_t kept = Lines(current).size() + Lines(older).size();
  EXPECT_GE(kept, 2u);
  for (const std::string &line : Lines(older + current)) {
    EXPECT_NE(line.find("STX 'A1' ETX LRC=73"), std::string::npos) << line;
  }
}

TEST_F(LineHooksTest, NothingWithoutTheVariable) {
  SetVariable("PDVKIT_TRACE", "");
  trace::port_opened(&port_, 7);
  EXPECT_EQ(trace::exchange_started(), 0u);
  trace::bytes_sent(&port_, kCommand, sizeof kCommand);
  trace::port_closed(&port_);
  EXPECT_FALSE(Exists(path_));
}

TEST_F(LineHooksTest, AFileThatCannotOpenTracesNothing) {
  // The folder does not exist, so the file cannot be opened. The hooks then have to behave as with
  // no variable set: exchange_started gives 0 and the other calls simply return.
  SetVariable("PDVKIT_TRACE", ::testing::TempDir() + "no_such_folder/x/trace.log");
  trace::port_opened(&port_, 7);
  EXPECT_EQ(trace::exchange_started(), 0u);
  trace::bytes_sent(&port_, kCommand, sizeof kCommand);
  trace::port_closed(&port_);
}

TEST_F(LineHooksTest, PortsAreTracedApart) {
  int other = 0;
  trace::port_opened(&port_, 7);
  trace::port_opened(&other, 8);
  Receive(&port_,
          "\x02"
          "AB");
  Receive(&other, "\x06");
  // The length of 2 keeps the 0x00, which is the true check character here: 0x41 ^ 0x42 ^ 0x03 =
  // 0.
  Receive(&port_, std::string("\x03\x00", 2));
  trace::bytes_received(nullptr, kCommand, sizeof kCommand);  // an untraced port
  trace::port_closed(&other);
  trace::port_closed(&port_);
  const std::vector<std::string> lines = Lines(ReadFile(path_));
  // A unit is written when it is complete, not when it begins, so COM8's ACK comes first although
  // COM7's frame started earlier. The bytes for the null port, which was not opened, leave no
  // line.
  ASSERT_EQ(lines.size(), 2u) << ReadFile(path_);
  EXPECT_NE(lines[0].find("COM8"), std::string::npos);
  EXPECT_EQ(Event(lines[0]), "pad > host  06  ACK");
  EXPECT_NE(lines[1].find("COM7"), std::string::npos);
  EXPECT_EQ(Event(lines[1]), "pad > host  02 41 42 03 00  STX 'AB' ETX LRC=00");
}

}  // namespace
