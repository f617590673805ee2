// pinpad-sim's own trace of its line: the same units and the same masking as the library's trace,
// against the answers built to cut a card number.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pinpad-sim/pad_trace.h"
#include "trace/card_attacks.h"
#include "trace/trace_files.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Line {
  std::vector<pdvkit_sim::LineEvent> events;
  Clock::time_point origin = Clock::now();
  Clock::time_point now = origin;

  void add(bool from_host, const std::string &bytes) {
    for (unsigned char b : bytes) events.push_back({now, from_host, b});
  }
  void wait_ms(uint64_t ms) { now += std::chrono::milliseconds(ms); }
  std::string trace() const {
    return pdvkit_tools::format_pad_trace(events, origin, 1700000000000000ull, 4242, 1,
                                          "/dev/pts/9");
  }
};

std::string Packet(const std::string &text) {
  const std::string body = text + "\x03";
  uint8_t check = 0;
  for (unsigned char c : body) check ^= c;
  return "\x02" + body + std::string(1, static_cast<char>(check));
}

TEST(SimTrace, NoDigitOutsideAWholeFrameWhateverTheCut) {
  for (const pdvkit_test::CardAttack &attack : pdvkit_test::CardAttacks()) {
    SCOPED_TRACE(attack.name);
    Line line;
    line.add(true, Packet("C1"));
    line.wait_ms(5);
    line.add(false, "\x06");
    for (const pdvkit_test::PadPiece &piece : attack.pieces) {
      if (piece.after_ms > 500) {
        line.wait_ms(500);
        line.add(true, "\x15");  // the host NAKs a frame quiet for that long
        line.wait_ms(piece.after_ms - 500);
      } else {
        line.wait_ms(piece.after_ms);
      }
      line.add(false, piece.bytes);
    }
    const std::string text = line.trace();
    const pdvkit_test::PadLines lines = pdvkit_test::ReadPadLines(text);
    EXPECT_EQ(pdvkit_test::Leak(attack.card, lines), "") << text;
    EXPECT_EQ(lines.joined.find_first_of("0123456789"), std::string::npos) << text;
  }
}

// The trace begins with the note of its rule; a whole frame keeps the first six and last four of
// its card number, as the library's trace does, and the host's side is grouped the same way.
TEST(SimTrace, AWholeFrameAndTheHostsSide) {
  Line line;
  line.add(true, Packet("C1"));
  line.wait_ms(5);
  line.add(false, "\x06" + Packet("AB4111111111111111"));
  line.wait_ms(5);
  line.add(true, "\x06");
  const std::vector<std::string> lines = pdvkit_test::Lines(line.trace());
  ASSERT_EQ(lines.size(), 5u) << line.trace();
  EXPECT_EQ(pdvkit_test::Event(lines[0]), pdvkit_test::kRuleNote);
  EXPECT_EQ(pdvkit_test::Event(lines[1]), "host > pad  02 43 31 03 71  STX 'C1' ETX LRC=71");
  EXPECT_EQ(pdvkit_test::Event(lines[2]), "pad > host  06  ACK");
  EXPECT_NE(pdvkit_test::Event(lines[3]).find("STX 'AB411111******1111' ETX LRC="),
            std::string::npos)
      << lines[3];
  EXPECT_EQ(pdvkit_test::Event(lines[4]), "host > pad  06  ACK");
}

}  // namespace
