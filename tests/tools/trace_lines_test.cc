// The trace line reader the tools share: each kind of line as the library and pinpad-sim write
// it, and lines that are not whole refused.
#include "common/trace_lines.h"

#include <ctype.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <random>
#include <string>

namespace {

using pdvkit_tools::parse_trace_line;
using pdvkit_tools::parse_trace_time;
using pdvkit_tools::TraceKind;
using pdvkit_tools::TraceLine;

// Fields are parted by two blanks, and a field may hold single ones, as the port does. The head
// ends with its two blanks, so a case appends its kind directly.
const std::string kHead = "2026-12-24 13:15:27.224  pid 17412  COM7 = /dev/ttyUSB0  ";

TEST(TraceLines, EachKind) {
  TraceLine line;
  ASSERT_TRUE(parse_trace_line(kHead + "host > pad  02 41 31 03 73  STX 'A1' ETX LRC=73", &line));
  EXPECT_EQ(line.kind, TraceKind::kTraffic);
  EXPECT_TRUE(line.from_host);
  EXPECT_EQ(line.bytes, (std::vector<uint8_t>{0x02, 0x41, 0x31, 0x03, 0x73}));
  EXPECT_EQ(line.names, "STX 'A1' ETX LRC=73");
  EXPECT_EQ(line.pid, 17412u);
  EXPECT_EQ(line.port, "COM7 = /dev/ttyUSB0");
  EXPECT_EQ(line.time, "2026-12-24 13:15:27.224");

  ASSERT_TRUE(parse_trace_line(kHead + "pad > host  06  ACK", &line));
  EXPECT_FALSE(line.from_host);
  EXPECT_EQ(line.bytes, std::vector<uint8_t>{0x06});

  ASSERT_TRUE(parse_trace_line(kHead + "end  ppNakReceived  5043 ms", &line));
  EXPECT_EQ(line.kind, TraceKind::kEnd);
  EXPECT_EQ(line.status, "ppNakReceived");
  EXPECT_EQ(line.ms, 5043);

  for (unsigned rule : {2u, 3u}) {
    ASSERT_TRUE(parse_trace_line(
        kHead + "note  card data masked under rule " + std::to_string(rule), &line));
    EXPECT_EQ(line.kind, TraceKind::kNote);
    EXPECT_EQ(pdvkit_tools::masking_rule_of(line), rule);
  }

  ASSERT_TRUE(parse_trace_line(kHead + "open  ok  pdvkit 0.1.0  program my pos  utc -0330", &line));
  EXPECT_EQ(line.kind, TraceKind::kOpen);
  EXPECT_EQ(line.version, "pdvkit 0.1.0");
  EXPECT_EQ(line.program, "my pos");
  EXPECT_TRUE(line.has_utc_offset);
  EXPECT_EQ(line.utc_offset_min, -210);

  ASSERT_TRUE(parse_trace_line(kHead + "open  BUSY  the device is in use", &line));
  EXPECT_EQ(line.kind, TraceKind::kOpenFailed);
  EXPECT_EQ(line.reason, "BUSY");
  EXPECT_EQ(line.text, "the device is in use");

  ASSERT_TRUE(parse_trace_line(kHead + "close", &line));
  EXPECT_EQ(line.kind, TraceKind::kClose);
  ASSERT_TRUE(parse_trace_line(kHead + "gone", &line));
  EXPECT_EQ(line.kind, TraceKind::kGone);
}

// The row "02 41 31" holds whole bytes and is still refused: without the names column, a cut line
// would pass for a shorter frame.
TEST(TraceLines, WhatIsNotALineIsRefused) {
  const std::string kLines[] = {
      "",
      "garbage",
      kHead + "sparkle  02",                                   // an unknown kind
      kHead + "host > pad  02 41 3",                           // cut inside the hex
      kHead + "host > pad  02 41 31",                          // cut after it, before the names
      kHead + "host > pad  zz  0x..",                          // not hex
      kHead + "end  ppOk  12",                                 // no unit
      kHead + "end  ppOk  x ms",                               //
      kHead + "open  ok  pdvkit 0.1.0  program p  utc +1500",  // no such offset
      kHead + "open  busy  lower-case reason",                 //
      kHead + "close now",                                     //
      "2026-13-24 13:15:27.224  pid 1  COM1 = x  close",       // month 13
      "2026-12-24 13:15:27.224  pid x  COM1 = x  close",       //
      "2026-12-24 13:15:27.224  pid 1  close",                 // no port
  };
  for (const std::string &text : kLines) {
    TraceLine line;
    EXPECT_FALSE(parse_trace_line(text, &line)) << text;
  }
}

TEST(TraceLines, TimesThatAreNotWholeAreRefused) {
  const char *kTimes[] = {
      "2026-12-24 13:15:2x.224",  // a letter for a digit
      "2026-12-24 13:15:27/224",  // each separator in its turn
      "2026-12-24 13:15/27.224",  //
      "2026-12-24 13/15:27.224",  //
      "2026-12-24/13:15:27.224",  //
      "2026-12/24 13:15:27.224",  //
      "2026/12-24 13:15:27.224",  //
      "2026-12-24 13:15:27.2 4",  // a blank for a digit
      "2026-12-24 13:15:61.224",  // each field past its range
      "2026-12-24 13:60:27.224",  //
      "2026-12-24 24:15:27.224",  //
      "2026-12-32 13:15:27.224",  //
      "2026-12-00 13:15:27.224",  //
      "2026-00-24 13:15:27.224",  //
  };
  for (const char *time : kTimes) {
    int64_t ms = 0;
    EXPECT_FALSE(parse_trace_time(time, &ms)) << time;
  }
  // A view cut anywhere inside a whole time, the rest of the time still behind it in memory.
  const std::string_view whole = "2026-12-24 13:15:60.224";  // a leap second
  int64_t ms = 0;
  EXPECT_TRUE(parse_trace_time(whole, &ms));
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    EXPECT_FALSE(parse_trace_time(whole.substr(0, cut), &ms)) << cut;
  }
}

// The viewer reads each line as a view into its file's text: a view that stops short of a line
// is not read as the whole line, though the rest of it follows in memory.
TEST(TraceLines, ViewsCutShortOfTheirLineAreRefused) {
  const std::string kLines[] = {kHead + "end  ppNoAnswer  1081 ms", kHead + "close", kHead + "gone",
                                kHead + "pad > host  02 4f 4b 03 07  STX"};
  for (const std::string &text : kLines) {
    const std::string file = text + "\n" + kHead + "close\n";
    const size_t shortest_whole =
        text.find("  STX") == std::string::npos ? text.size() : text.find("  STX") + 3;
    pdvkit_tools::TraceLineView line;
    EXPECT_TRUE(parse_trace_line(std::string_view(file).substr(0, text.size()), &line)) << text;
    for (size_t cut = 0; cut < shortest_whole; ++cut) {
      EXPECT_FALSE(parse_trace_line(std::string_view(file).substr(0, cut), &line))
          << text << " cut at " << cut;
    }
  }
}

TEST(TraceLines, TimesKeepTheirOrderAcrossDaysMonthsAndYears) {
  const char *kTimes[] = {"0001-01-01 00:00:00.000", "1999-12-31 23:59:59.999",
                          "2000-01-01 00:00:00.000", "2024-02-29 12:00:00.000",
                          "2024-03-01 00:00:00.000", "9999-12-31 23:59:59.999"};
  // Times before 1970 are negative, so the start must lie below them; starting from 0 would fail
  // on year 1.
  int64_t last = INT64_MIN;
  for (const char *time : kTimes) {
    int64_t ms = 0;
    ASSERT_TRUE(parse_trace_time(time, &ms)) << time;
    // Strictly greater, since the end of 1999 and the start of 2000 are one millisecond apart and
    // must not fall together.
    EXPECT_GT(ms, last) << time;
    last = ms;
  }
  int64_t ms = 0;
  ASSERT_TRUE(parse_trace_time("1970-01-02 00:00:00.001", &ms));
  // One day is 86,400,000 ms, plus 1. This fixes the zero point at the start of 1970 and shows
  // that the text is read without a time zone shift.
  EXPECT_EQ(ms, 86400001);
}

// A traffic line cut anywhere before the end of its hex column is never read as a line, and no
// run of random bytes is read as one with bytes that its text does not hold.
TEST(TraceLines, CutAndRandomLinesProperty) {
  const std::string whole = kHead + "pad > host  02 4f 4b 03 07  STX 'OK' ETX LRC=07";
  const size_t names = whole.find("  STX");
  // names is where the two blanks after the hex column begin, so the longest cut keeps one of them
  // and must still be refused.
  for (size_t cut = 0; cut <= names + 1; ++cut) {
    TraceLine line;
    EXPECT_FALSE(parse_trace_line(whole.substr(0, cut), &line)) << cut;
  }
  // The fixed seed makes a failing text come up again on the next run.
  std::mt19937 random(20261224);
  for (int i = 0; i < 20000; ++i) {
    std::string text = whole;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int c = 0; c < changes; ++c) {
      // A change may hit the same place twice or write the byte already there, so some texts
      // differ in fewer places than changes says.
      text[random() % text.size()] = static_cast<char>(random() % 256);
    }
    TraceLine line;
    // A refusal, or a line turned into another kind, is a fair outcome; what matters is the bytes
    // of a line still read as traffic.
    if (!parse_trace_line(text, &line) || line.kind != TraceKind::kTraffic) continue;
    std::string hex;
    for (size_t b = 0; b < line.bytes.size(); ++b) {
      // Room for a blank, two digits and the terminating zero.
      char pair[4];
      snprintf(pair, sizeof pair, b == 0 ? "%02x" : " %02x", line.bytes[b]);
      hex += pair;
    }
    std::string lower = text;  // hex digits are read in either case
    // The cast keeps bytes above 127 from reaching tolower as negative numbers, for which its
    // behaviour is undefined.
    for (char &c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    // The bytes written out again must stand in the text as one run. A reader that gave a bad
    // digit some value, or skipped a pair, would fail here.
    EXPECT_NE(lower.find(hex), std::string::npos) << text;
  }
}

}  // namespace
