// The trace of real exchanges: the flat functions and the pad handles on several virtual pads at
// once, each line whole and under its own port; and a trace file that fails leaves the link as it
// was.
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pdvkit/pad_handle.h"
#include "pdvkit/pinpad.h"
#include "sim/virtual_pinpad.h"
#include "trace/trace_files.h"

namespace {

using pdvkit_test::Event;
using pdvkit_test::kRuleNote;

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class PadTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = pdvkit_test::TestTraceFile("pdvkit_pad_trace_");
    remove(path_.c_str());
    for (int i = 0; i < kPads; ++i) {
      pads_[i].set_default_script(pdvkit_sim::Script{{}, true, "PAD" + std::to_string(i), {}});
      ASSERT_TRUE(pads_[i].ok()) << pads_[i].error();
      ASSERT_TRUE(pads_[i].start());
      setenv(("PDVKIT_COM" + std::to_string(kFirstPort + i)).c_str(),
             pads_[i].device_path().c_str(), 1);
    }
    setenv("PDVKIT_TRACE", path_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("PDVKIT_TRACE");
    remove(path_.c_str());
  }

  static constexpr int kPads = 4;
  static constexpr int kFirstPort = 211;
  pdvkit_sim::VirtualPinPad pads_[kPads];
  std::string path_;
};

TEST_F(PadTraceTest, FlatFunctionsAndHandlesOnFourPadsAtOnce) {
  std::vector<std::thread> threads;
  std::vector<std::string> answers(kPads);
  // Pad 0 through the flat functions, the others through handles, all at the same time.
  threads.emplace_back([&] {
    ASSERT_NE(VerifoneOpen(kFirstPort), nullptr);
    char answer[256] = {0};
    uint8_t length = 0;
    for (int n = 0; n < 2; ++n) {
      EXPECT_EQ(VerifoneComando("A1", answer, 2000, &length), PDVKIT_PP_OK);
    }
    answers[0] = answer;
    VerifoneClose();
  });
  for (int i = 1; i < kPads; ++i) {
    threads.emplace_back([&, i] {
      pdvkit_pad *pad = pdvkit_pad_open(kFirstPort + i);
      ASSERT_NE(pad, nullptr);
      char answer[256] = {0};
      uint8_t length = 0;
      for (int n = 0; n < 2; ++n) {
        EXPECT_EQ(pdvkit_pad_command(pad, "A1", answer, 2000, &length), PDVKIT_PP_OK);
      }
      answers[static_cast<size_t>(i)] = answer;
      pdvkit_pad_close(pad);
    });
  }
  for (std::thread &t : threads) t.join();

  const std::string text = ReadFile(path_);
  const std::regex line_form(
      "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}  pid \\d+  COM(\\d+) = /dev/pts/\\d+  "
      "(host > pad  ([0-9a-f]{2})( [0-9a-f]{2})*  .+|pad > host  ([0-9a-f]{2})( [0-9a-f]{2})*  "
      ".+|end  pp[A-Za-z]+  \\d+ ms|note  card data masked under rule 3|"
      "open  ok  pdvkit [0-9.]+  program trace_pad_trace_test  utc [+-]\\d{4}|close)");
  std::istringstream in(text);
  int ends[kPads] = {0};
  int answers_seen[kPads] = {0};
  // Each pad's session: its note, one open, its traffic, one close as its last line.
  std::string last[kPads];
  int opens[kPads] = {0};
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, line_form)) << line;
    const int pad = std::stoi(m[1]) - kFirstPort;
    ASSERT_TRUE(pad >= 0 && pad < kPads) << line;
    if (line.find("end  ppOk") != std::string::npos) ++ends[pad];
    if (line.find("  open  ok  ") != std::string::npos) {
      EXPECT_EQ(Event(last[pad]), kRuleNote) << line;
      ++opens[pad];
    }
    last[pad] = line;
    // Each pad's answer appears under its own port only.
    if (line.find("'PAD") != std::string::npos) {
      EXPECT_NE(line.find("'PAD" + std::to_string(pad) + "'"), std::string::npos) << line;
      ++answers_seen[pad];
    }
  }
  for (int i = 0; i < kPads; ++i) {
    EXPECT_EQ(answers[static_cast<size_t>(i)], "PAD" + std::to_string(i));
    EXPECT_EQ(ends[i], 2) << "pad " << i << "\n" << text;
    EXPECT_EQ(answers_seen[i], 2) << "pad " << i;
    EXPECT_EQ(opens[i], 1) << "pad " << i;
    EXPECT_EQ(Event(last[i]), "close") << "pad " << i;
  }
}

TEST_F(PadTraceTest, FaultsAndTheirStatusesInTheTrace) {
  pads_[0].set_default_script(pdvkit_sim::Script{{pdvkit_sim::Reaction::nak()}, true, "OK", {}});
  pdvkit_pad *pad = pdvkit_pad_open(kFirstPort);
  ASSERT_NE(pad, nullptr);
  char answer[256] = {0};
  uint8_t length = 0;
  EXPECT_EQ(pdvkit_pad_command(pad, "A1", answer, 2000, &length), PDVKIT_PP_NAK_RECEIVED);
  pdvkit_pad_close(pad);
  const std::string text = ReadFile(path_);
  size_t naks = 0;
  for (size_t at = text.find("pad > host  15  NAK"); at != std::string::npos;
       at = text.find("pad > host  15  NAK", at + 1)) {
    ++naks;
  }
  EXPECT_EQ(naks, 5u) << text;
  EXPECT_NE(text.find("end  ppNakReceived  "), std::string::npos) << text;
}

TEST_F(PadTraceTest, AFailingFileLeavesTheLinkAsItWas) {
  // A folder cannot be appended to.
  setenv("PDVKIT_TRACE", ::testing::TempDir().c_str(), 1);
  pdvkit_pad *pad = pdvkit_pad_open(kFirstPort + 1);
  ASSERT_NE(pad, nullptr);
  char answer[256] = {0};
  uint8_t length = 0;
  EXPECT_EQ(pdvkit_pad_command(pad, "A1", answer, 2000, &length), PDVKIT_PP_OK);
  EXPECT_STREQ(answer, "PAD1");
  pdvkit_pad_close(pad);
}

// ---- Card answers the pad pauses in, breaks off or sends in their other forms ----------------

constexpr int kCardPort = 231;
const std::string kCardNumber = "4111111111111111";

// The check character of a frame of `text` (STX text ETX).
uint8_t CheckOf(const std::string &text) {
  uint8_t check = 0x03;
  for (unsigned char c : text) check ^= c;
  return check;
}

// `text` followed by two capital letters that make its check character `check`.
std::string TextWithCheck(const std::string &text, uint8_t check) {
  for (char a = 'A'; a <= 'Z'; ++a) {
    for (char b = 'A'; b <= 'Z'; ++b) {
      if (CheckOf(text + a + b) == check) return text + a + b;
    }
  }
  return text;
}

struct CardExchange {
  uint16_t status;
  std::string answer;
  std::string trace;
};

// One exchange of A1 with a virtual pad of `options` that follows `script`, traced.
CardExchange RunTraced(const std::string &path, pdvkit_sim::PadOptions options,
                       const pdvkit_sim::Script &script) {
  remove(path.c_str());
  pdvkit_sim::VirtualPinPad pad(options);
  pad.set_default_script(script);
  EXPECT_TRUE(pad.ok()) << pad.error();
  EXPECT_TRUE(pad.start());
  setenv(("PDVKIT_COM" + std::to_string(kCardPort)).c_str(), pad.device_path().c_str(), 1);
  CardExchange exchange;
  pdvkit_pad *handle = pdvkit_pad_open(kCardPort);
  EXPECT_NE(handle, nullptr);
  if (handle == nullptr) return exchange;
  char answer[256] = {0};
  uint8_t length = 0;
  exchange.status = pdvkit_pad_command(handle, "A1", answer, 2000, &length);
  exchange.answer.assign(answer, length);
  pdvkit_pad_close(handle);
  exchange.trace = ReadFile(path);
  return exchange;
}

// The pad pauses inside its card answer for less than the link's 500 ms: the link takes the
// answer, and the trace shows it as one frame, masked, with its check character.
TEST_F(PadTraceTest, APauseInsideACardAnswerThatTheLinkAccepts) {
  const std::string late_ack = TextWithCheck(kCardNumber, 0x06);
  ASSERT_EQ(CheckOf(late_ack), 0x06);
  struct Case {
    std::string answer;
    size_t pause_after;  // bytes of the frame before the pause
  } const kCases[] = {
      {kCardNumber, 9},                 // between "41111111" and "11111111"
      {late_ack, late_ack.size() + 2},  // before the check character, which is 0x06
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.answer);
    pdvkit_sim::PadOptions options;
    options.gap_ms = 450;
    options.gap_at = c.pause_after;
    const CardExchange exchange = RunTraced(
        path_, options, pdvkit_sim::Script{{}, true, c.answer, {pdvkit_sim::Transmission::gap()}});
    EXPECT_EQ(exchange.status, PDVKIT_PP_OK) << exchange.trace;
    EXPECT_EQ(exchange.answer, c.answer);
    const pdvkit_test::PadLines lines = pdvkit_test::ReadPadLines(exchange.trace);
    EXPECT_EQ(pdvkit_test::Leak(kCardNumber, lines), "") << exchange.trace;
    ASSERT_EQ(lines.names.size(), 2u) << exchange.trace;  // the ACK of A1, and the answer
    EXPECT_EQ(lines.names[0], "ACK");
    EXPECT_EQ(lines.names[1].find("STX '411111******1111"), 0u) << lines.names[1];
    EXPECT_EQ(lines.names[1].find("wrong"), std::string::npos) << lines.names[1];
  }
}

// Answers the link does not take whole the first time: a pause longer than the link waits (the
// pad drops the rest when NAKed, as pinpad-sim --gap), a stall, an unplugged pad. Neither what
// the trace shows of the broken answer nor that with the copy that follows shows more than the
// first six and last four.
TEST_F(PadTraceTest, ACardAnswerThatBreaksOff) {
  const std::string answer = "CARD " + kCardNumber + "=25121010000";
  std::vector<uint8_t> fragment = {0x02};
  fragment.insert(fragment.end(), answer.begin(), answer.begin() + 14);
  struct Case {
    const char *name;
    pdvkit_sim::Transmission first;
    uint16_t status;
  } const kCases[] = {
      {"unplug", pdvkit_sim::Transmission::unplug(), PDVKIT_PP_NO_ANSWER},
      {"gap", pdvkit_sim::Transmission::gap(), PDVKIT_PP_OK},
      {"stall", pdvkit_sim::Transmission::raw(fragment), PDVKIT_PP_OK},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    pdvkit_sim::PadOptions options;
    options.gap_at = 14;  // within the card number
    // At the line's real speed, as a pad sends: 8.33 ms a character both ways.
    options.paced = true;
    const CardExchange exchange = RunTraced(
        path_, options,
        pdvkit_sim::Script{{}, true, answer, {c.first, pdvkit_sim::Transmission::good()}});
    EXPECT_EQ(exchange.status, c.status) << exchange.trace;
    const pdvkit_test::PadLines lines = pdvkit_test::ReadPadLines(exchange.trace);
    EXPECT_EQ(pdvkit_test::Leak(kCardNumber, lines), "") << exchange.trace;
    ASSERT_GE(lines.names.size(), 2u) << exchange.trace;
    EXPECT_NE(lines.names[1].find("(no end character)"), std::string::npos) << exchange.trace;
    EXPECT_EQ(lines.bytes[1].find_first_of("0123456789"), std::string::npos) << lines.names[1];
    // Outside a whole frame no line shows a digit, whatever the pause cut.
    for (size_t i = 0; i < lines.bytes.size(); ++i) {
      const std::string &b = lines.bytes[i];
      const bool whole = b.size() >= 3 && b[0] == '\x02' && b.find('\x03') == b.size() - 2;
      if (!whole) {
        EXPECT_EQ(b.find_first_of("0123456789"), std::string::npos) << lines.names[i];
      }
    }
    if (c.status == PDVKIT_PP_OK) {
      EXPECT_NE(exchange.trace.find("STX 'CARD 411111******1111=***********' ETX"),
                std::string::npos)
          << exchange.trace;
    }
  }
}

// The forms of a card number in an answer, through the pad and the library.
TEST_F(PadTraceTest, CardNumbersInTheirForms) {
  struct Case {
    std::string answer, shown;
  } const kCases[] = {
      {"4111 1111 1111 1111", "4111 11** **** 1111"},
      {"4111-1111-1111-1111", "4111-11**-****-1111"},
      {"4111.1111.1111.1111", "4111.11**.****.1111"},
      {"5500000000000004D25121010000000000F", "550000******0004D******************"},
      {"4111111111111111=2512101", "411111******1111=*******"},
      {"000000012345", "000000012345"},  // 12 digits: an amount, not a card number
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.answer);
    const CardExchange exchange =
        RunTraced(path_, pdvkit_sim::PadOptions(), pdvkit_sim::Script{{}, true, c.answer, {}});
    EXPECT_EQ(exchange.status, PDVKIT_PP_OK);
    EXPECT_EQ(exchange.answer, c.answer);
    EXPECT_NE(exchange.trace.find("STX '" + c.shown + "' ETX LRC="), std::string::npos)
        << exchange.trace;
  }
}

}  // namespace
