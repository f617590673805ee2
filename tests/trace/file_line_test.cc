// The lines of a trace file: the time and the port of each, the hex of every byte, the names, the
// end of an exchange, the bounds; and the example of the lines in the header.
#include "trace/file_line.h"

#include <string.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "link/status_names.h"

namespace {

using pdvkit::link_text::Direction;
using namespace pdvkit::trace;

constexpr char kTime[] = "2025-01-31 14:05:09.123";

// The formatter returns the length of the whole line even when the buffer cuts it, so a result
// below sizeof line proves that the line is complete. The byte count comes from the string's size,
// so the bytes may include 0x00.
std::string Traffic(Direction direction, const std::string &bytes) {
  char line[kMaxLine];
  const size_t n = format_traffic_line(kTime, 4242, "COM1 = /dev/ttyUSB0", direction,
                                       reinterpret_cast<const uint8_t *>(bytes.data()),
                                       bytes.size(), line, sizeof line);
  EXPECT_LT(n, sizeof line);
  return std::string(line, n);
}

// The check character is the XOR of the text and ETX: 0x41 ^ 0x31 ^ 0x03 = 0x73 for A1 and 0x4f ^
// 0x4b ^ 0x03 = 0x07 for OK, so the 0x06 sent after OK is reported as wrong and not as an ACK. The
// literals are split because \x takes every hex digit that follows: \x02A1 would be one escape.
TEST(FileLine, TrafficLines) {
  struct Case {
    Direction direction;
    std::string bytes;
    const char *line;
  } const kCases[] = {
      {Direction::kHostToPad,
       std::string("\x02"
                   "A1\x03"
                   "s"),
       "2025-01-31 14:05:09.123  pid 4242  COM1 = /dev/ttyUSB0  host > pad  02 41 31 03 73  "
       "STX 'A1' ETX LRC=73\n"},
      {Direction::kPadToHost, "\x06",
       "2025-01-31 14:05:09.123  pid 4242  COM1 = /dev/ttyUSB0  pad > host  06  ACK\n"},
      {Direction::kPadToHost,
       std::string("\x02"
                   "OK\x03"
                   "\x06"),
       "2025-01-31 14:05:09.123  pid 4242  COM1 = /dev/ttyUSB0  pad > host  02 4f 4b 03 06  "
       "STX 'OK' ETX LRC=06 (wrong, 07 expected)\n"},
      {Direction::kPadToHost, "\x02OK",
       "2025-01-31 14:05:09.123  pid 4242  COM1 = /dev/ttyUSB0  pad > host  02 4f 4b  "
       "STX 'OK'  (no end character)\n"},
  };
  for (const Case &c : kCases) EXPECT_EQ(Traffic(c.direction, c.bytes), c.line);
}

TEST(FileLine, EveryByteOfALongUnitInHex) {
  std::string packet = "\x02" + std::string(509, 'X') + "\x03";
  packet += static_cast<char>(0x03);  // 509 Xs cancel to 'X' ^ ETX; the check does not matter
  const std::string line = Traffic(Direction::kHostToPad, packet);
  // 512 bytes: 511 "hh " and a last "hh".
  const size_t hex = line.find("host > pad  ") + 12;
  EXPECT_EQ(line.compare(hex, 3, "02 "), 0);
  // The two spaces after the last byte are compared too: they show that the hex column ends here
  // and was not cut earlier.
  EXPECT_EQ(line.compare(hex + 3 * 511, 4, "03  "), 0) << line;
}

TEST(FileLine, EndAndNoteLines) {
  char line[kMaxLine];
  // The duration goes in as microseconds and is rounded to the nearest millisecond: 4999600 is
  // 4999.6 ms and shows as 5000, where dropping the fraction would give 4999.
  size_t n = format_end_line(kTime, 7, "COM2 = /dev/ttyS1", 0x3201, 4999600, line, sizeof line);
  EXPECT_EQ(std::string(line, n),
            "2025-01-31 14:05:09.123  pid 7  COM2 = /dev/ttyS1  end  ppNakReceived  5000 ms\n");
  n = format_end_line(kTime, 7, "COM2 = /dev/ttyS1", 0x1234, 0, line, sizeof line);
  EXPECT_NE(std::string(line, n).find("end  unknown  0 ms\n"), std::string::npos);
  n = format_note_line(kTime, 7, "COM2 = /dev/ttyS1", "hello", line, sizeof line);
  EXPECT_EQ(std::string(line, n),
            "2025-01-31 14:05:09.123  pid 7  COM2 = /dev/ttyS1  note  hello\n");
  n = format_gone_line(kTime, 7, "COM2 = /dev/ttyS1", line, sizeof line);
  EXPECT_EQ(std::string(line, n), "2025-01-31 14:05:09.123  pid 7  COM2 = /dev/ttyS1  gone\n");
}

// Fields are padded and cut but not checked against the calendar: year 999 becomes 0999, 12025
// keeps its last four digits, and second 60 or day 0 is written as it stands. The text so keeps
// its 23 characters.
TEST(FileLine, TimeWithLeadingZerosAndEachFieldCutToItsWidth) {
  struct Case {
    pdvkit::platform::LocalTime time;
    unsigned millisecond;
    const char *text;
  } const kCases[] = {
      {{2025, 1, 31, 14, 5, 9}, 123, "2025-01-31 14:05:09.123"},
      {{2026, 12, 24, 0, 0, 0}, 0, "2026-12-24 00:00:00.000"},
      {{999, 2, 3, 4, 5, 6}, 7, "0999-02-03 04:05:06.007"},
      {{12025, 10, 11, 23, 59, 60}, 999, "2025-10-11 23:59:60.999"},  // a leap second
      {{1900, 1, 0, 0, 0, 0}, 5, "1900-01-00 00:00:00.005"},          // a time that did not convert
      {{0, 0, 0, 0, 0, 0}, 0, "0000-00-00 00:00:00.000"},
  };
  for (const Case &c : kCases) {
    char text[kTimeText];
    // The fill leaves no zero byte behind, so the comparison holds only if format_time writes its
    // own terminator.
    memset(text, '#', sizeof text);
    format_time(c.time, c.millisecond, text);
    EXPECT_STREQ(text, c.text) << c.time.year;
  }
}

// The local time of a wall-clock second against UTC: whole minutes, either side, across the end
// of a day, a year and February of a leap year.
TEST(FileLine, UtcOffsets) {
  // The date counts as well as the clock: 21:00 against 00:00 UTC of the next day is 1260 - 1440 =
  // -180 minutes. In the Chatham row UTC is 2024-12-31 11:15, so local midnight is 765 minutes
  // ahead.
  const struct {
    pdvkit::platform::LocalTime local;
    uint64_t wall_seconds;
    int64_t minutes;
  } rows[] = {
      {{2025, 1, 31, 11, 5, 9}, 1738332309, -180},  // 14:05:09 UTC in Brasilia
      {{2025, 1, 31, 14, 5, 9}, 1738332309, 0},
      {{2025, 1, 31, 19, 35, 9}, 1738332309, 330},   // India
      {{2024, 12, 31, 21, 0, 0}, 1735689600, -180},  // 2025-01-01 00:00 UTC
      {{2024, 2, 29, 22, 0, 0}, 1709251200, -120},   // 2024-03-01 00:00 UTC
      {{2025, 1, 1, 0, 0, 0}, 1735643700, 765},      // +12:45 (Chatham), the year ahead
      {{1970, 1, 1, 0, 0, 0}, 0, 0},
  };
  for (const auto &row : rows) {
    EXPECT_EQ(utc_offset_minutes(row.local, row.wall_seconds), row.minutes) << row.wall_seconds;
  }
}

// The program name is kept to one word: a space or a tab in it becomes an underscore. An empty
// name leaves its field blank, hence three spaces before utc. The offset is written as hours and
// minutes, so -570 becomes -0930.
TEST(FileLine, OpenAndCloseLines) {
  char line[kMaxLine];
  const char *label = "/dev/serial/by-id/usb-Pad-if00 = /dev/ttyUSB0";
  const struct {
    const char *program;
    int64_t offset;
    const char *event;
  } rows[] = {
      {"pdv", -180, "open  ok  pdvkit 0.1.0  program pdv  utc -0300"},
      {"Caixa PDV.exe", 330, "open  ok  pdvkit 0.1.0  program Caixa_PDV.exe  utc +0530"},
      {"x\ty", 0, "open  ok  pdvkit 0.1.0  program x_y  utc +0000"},
      {"", -570, "open  ok  pdvkit 0.1.0  program   utc -0930"},
  };
  for (const auto &row : rows) {
    format_open_line(kTime, 42, label, "0.1.0", row.program, row.offset, line, sizeof line);
    EXPECT_EQ(std::string(line),
              std::string(kTime) + "  pid 42  " + label + "  " + row.event + "\n");
  }
  // A line break inside the message would split one event over two lines of the file, so it is
  // written as '?', while the spaces stay.
  format_open_failed_line(kTime, 42, "COM3 = /dev/ttyS2", "BUSY", "cannot open\nCOM3", line,
                          sizeof line);
  EXPECT_EQ(std::string(line),
            std::string(kTime) + "  pid 42  COM3 = /dev/ttyS2  open  BUSY  cannot open?COM3\n");
  format_close_line(kTime, 42, "COM3 = /dev/ttyS2", line, sizeof line);
  EXPECT_EQ(std::string(line), std::string(kTime) + "  pid 42  COM3 = /dev/ttyS2  close\n");
}

#ifdef PDVKIT_SOURCE_DIR
// The example at the head of file_line.h is four lines as they are written, each on a comment
// line of its own.
TEST(FileLine, TheHeaderShowsLinesAsTheyAreWritten) {
  std::ifstream in(PDVKIT_SOURCE_DIR "/src/trace/file_line.h");
  ASSERT_TRUE(in.good());
  std::ostringstream header;
  header << in.rdbuf();
  const std::string label = "COM1 = /dev/ttyUSB0";
  char line[kMaxLine];
  const std::string command(
      "\x02"
      "A1\x03"
      "s");
  const std::string ack("\x06");
  std::string expected[4];
  // The formatter runs as an argument, so line is filled before the string constructor copies from
  // it. Each element has its own copy, which lets the four calls share one buffer.
  expected[0] =
      std::string(line, format_traffic_line("2025-01-31 14:05:09.123", 4242, label.c_str(),
                                            Direction::kHostToPad,
                                            reinterpret_cast<const uint8_t *>(command.data()),
                                            command.size(), line, sizeof line));
  expected[1] = std::string(line, format_traffic_line("2025-01-31 14:05:09.160", 4242,
                                                      label.c_str(), Direction::kPadToHost,
                                                      reinterpret_cast<const uint8_t *>(ack.data()),
                                                      ack.size(), line, sizeof line));
  expected[2] = std::string(line, format_end_line("2025-01-31 14:05:10.204", 4242, label.c_str(),
                                                  0x0000, 1081000, line, sizeof line));
  expected[3] = std::string(
      line, format_gone_line("2025-01-31 14:05:11.310", 4242, label.c_str(), line, sizeof line));
  for (const std::string &written : expected) {
    // The leading newline ties the match to the start of a comment line. Each line is looked up on
    // its own, so their order in the header is not checked.
    const std::string comment =
        "\n//   " + written;  // the line's own newline ends the comment line
    EXPECT_NE(header.str().find(comment), std::string::npos) << written;
  }
}
#endif

TEST(FileLine, StatusNames) {
  EXPECT_STREQ(pdvkit::status_name(0x0000), "ppOk");
  EXPECT_STREQ(pdvkit::status_name(0x3008), "ppWriteFailed");
  EXPECT_STREQ(pdvkit::status_name(0x3009), "ppNoAnswer");
  EXPECT_STREQ(pdvkit::status_name(0x3201), "ppNakReceived");
}

TEST(FileLine, WorstCaseFitsAndSmallBuffersAreCut) {
  // Label and unit are both twice their limits, so the formatter has to cut them itself to stay
  // under kMaxLine. The pid below prints as 4294967295, the longest a 32-bit value can be.
  const std::string label(kMaxPortLabel * 2, 'L');
  const std::string unit(kMaxUnit * 2, '\x01');
  char line[kMaxLine + 1];
  memset(line, '#', sizeof line);
  const size_t n = format_traffic_line(kTime, 0xFFFFFFFFu, label.c_str(), Direction::kPadToHost,
                                       reinterpret_cast<const uint8_t *>(unit.data()), unit.size(),
                                       line, kMaxLine);
  EXPECT_LT(n, kMaxLine);
  EXPECT_EQ(line[n - 1], '\n');
  EXPECT_EQ(line[kMaxLine], '#');  // nothing past the buffer
  // The result is the length of the uncut line, here 58, whatever the size. Size 10 gets nine
  // characters and a terminator, size 1 the terminator alone, and with size 0 nothing is touched.
  for (size_t size : {0, 1, 10, 40}) {
    char small[48];
    memset(small, '#', sizeof small);
    const size_t whole = format_end_line(kTime, 1, "COM1 = x", 0, 1000, small, size);
    EXPECT_GT(whole, size);
    if (size > 0) {
      EXPECT_EQ(small[size - 1], '\0') << size;
    }
    EXPECT_EQ(small[size], '#') << size;
  }
}

}  // namespace
