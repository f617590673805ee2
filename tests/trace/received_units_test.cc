// How the bytes one side of the line sends become the units of a trace, with the arrival times
// as data: frames whole up to the link's pause, broken frames and their rests, control characters,
// runs of other bytes, and the cuts an adversary may choose (a pause, a control character, the
// length of a line).
#include "trace/received_units.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace trace = pdvkit::trace;
using pdvkit::link_text::Part;

// What the side does, at a time in milliseconds from the first step.
struct Step {
  enum Kind { kBytes, kCut, kFlush } kind;
  uint64_t at_ms;
  std::string bytes;  // with kBytes: what arrives in one read
};

Step At(uint64_t ms, const std::string &bytes) {
  return Step{Step::kBytes, ms, bytes};
}
Step CutAt(uint64_t ms) {
  return Step{Step::kCut, ms, ""};
}

// A unit as the test reads it: "frame" for a unit of its own, "rest" or "rest from check" for the
// rest of a broken frame (with the start character of that frame), its bytes and when it began.
struct Seen {
  std::string part;
  std::string bytes;
  uint64_t at_ms;
  bool operator==(const Seen &other) const {
    return part == other.part && bytes == other.bytes && at_ms == other.at_ms;
  }
};

void PrintTo(const Seen &seen, std::ostream *out) {
  *out << seen.part << " @" << seen.at_ms << " [";
  for (unsigned char c : seen.bytes) {
    if (c >= 0x20 && c < 0x7F) {
      *out << c;
    } else {
      *out << "<" << std::hex << static_cast<int>(c) << std::dec << ">";
    }
  }
  *out << "]";
}

class Collect final : public trace::UnitSink {
 public:
  void unit(const trace::Unit &unit) override {
    std::string part = unit.part == Part::kUnit            ? "unit"
                       : unit.part == Part::kRestFromCheck ? "rest from check"
                                                           : "rest";
    if (unit.part != Part::kUnit) part += unit.frame_start == 0x02 ? " of STX" : " of SI";
    seen.push_back(Seen{part, std::string(reinterpret_cast<const char *>(unit.bytes), unit.length),
                        (unit.wall_us - kWallOrigin) / 1000u});
  }
  static constexpr uint64_t kWallOrigin = 1700000000000000ull;
  std::vector<Seen> seen;
};

std::vector<Seen> Units(const std::vector<Step> &steps) {
  trace::ReceivedUnits units;
  Collect collect;
  for (const Step &step : steps) {
    const uint64_t now_us = 5000000u + step.at_ms * 1000u;
    switch (step.kind) {
      case Step::kBytes:
        units.received(reinterpret_cast<const uint8_t *>(step.bytes.data()), step.bytes.size(),
                       now_us, Collect::kWallOrigin + step.at_ms * 1000u, collect);
        break;
      case Step::kCut:
        units.cut(collect);
        break;
      case Step::kFlush:
        units.flush(collect);
        break;
    }
  }
  units.flush(collect);
  return collect.seen;
}

std::string Frame(const std::string &text, bool stx = true) {
  const std::string body = text + (stx ? "\x03" : "\x0E");
  uint8_t check = 0;
  for (unsigned char c : body) check ^= c;
  return (stx ? "\x02" : "\x0F") + body + std::string(1, static_cast<char>(check));
}

const std::string kNumber = "4929123456789012345";  // 19 digits

TEST(ReceivedUnits, GroupsWhatArrives) {
  const std::string ok = Frame("OK");
  const std::string card = Frame("PAN" + kNumber);
  struct Case {
    const char *what;
    std::vector<Step> steps;
    std::vector<Seen> units;
  } const kCases[] = {
      {"an ACK and the answer in one read",
       {At(0, "\x06" + ok)},
       {{"unit", "\x06", 0}, {"unit", ok, 0}}},
      {"an answer in pieces",
       {At(0, ok.substr(0, 2)), At(8, ok.substr(2, 2)), At(16, ok.substr(4))},
       {{"unit", ok, 0}}},
      {"stray text, then a control character of its own",
       {At(0, "AB\x15"), At(3, "\x06")},
       {{"unit", "AB", 0}, {"unit", "\x15", 0}, {"unit", "\x06", 3}}},
      {"other bytes further apart than the unit pause",
       {At(0, "AB"), At(401, "CD"), At(700, "EF")},
       {{"unit", "AB", 0}, {"unit", "CDEF", 401}}},
      {"a frame that pauses as long as the link waits, and a reader period either side",
       {At(0, card.substr(0, 9)), At(539, card.substr(9))},
       {{"unit", card, 0}}},
      {"a frame that pauses longer: its start, then its rest up to its check character",
       {At(0, card.substr(0, 9)), At(545, card.substr(9) + "\x06")},
       {{"unit", card.substr(0, 9), 0},
        {"rest of STX", card.substr(9), 545},
        {"unit", "\x06", 545}}},
      {"the host speaks into a frame: the rest that follows is still its rest",
       {At(0, card.substr(0, 12)), CutAt(505), At(525, card.substr(12)), At(585, card)},
       {{"unit", card.substr(0, 12), 0},
        {"rest of STX", card.substr(12), 525},
        {"unit", card, 585}}},
      {"a rest that begins with the check character",
       {At(0, ok.substr(0, 4)), At(700, ok.substr(4))},
       {{"unit", ok.substr(0, 4), 0}, {"rest from check of STX", ok.substr(4), 700}}},
      {"a check character of 0x06 that comes late is the rest's, not an ACK",
       {At(0,
           "\x02"
           "AB\x03"),
        At(700, "\x06")},
       {{"unit",
         "\x02"
         "AB\x03",
         0},
        {"rest from check of STX", "\x06", 700}}},
      {"a new frame ends the rest: the pad sends the whole frame again",
       {At(0,
           "\x02"
           "A"),
        At(700, "B" + ok)},
       {{"unit",
         "\x02"
         "A",
         0},
        {"rest of STX", "B", 700},
        {"unit", ok, 700}}},
      {"a frame that never ends, cut when the exchange ends",
       {At(0,
           "\x02"
           "A"),
        CutAt(10)},
       {{"unit",
         "\x02"
         "A",
         0}}},
      {"a line's worth of other bytes, then at once a frame: the frame stays whole",
       {At(0, std::string(1024, 'X') + ok)},
       {{"unit", std::string(1024, 'X'), 0}, {"unit", ok, 0}}},
      {"other bytes cut when the host speaks",
       {At(0, "4111111111"), CutAt(100), At(200, "111111")},
       {{"unit", "4111111111", 0}, {"unit", "111111", 200}}},
  };
  for (const Case &c : kCases) {
    EXPECT_EQ(Units(c.steps), c.units) << c.what;
  }
}

// The cuts that carried a card number past the older rule: the units come out as the link reads
// the line, and the trace masks every digit of each, since none is a whole frame (see the traced
// device's tests for what reaches the file).
TEST(ReceivedUnits, TheCutsAnAdversaryChooses) {
  const std::string stx_rest = "\x0E" + kNumber + "\x03" + "8";
  const std::string si_rest = "\x03" + kNumber + "\x0E" + "8";
  const std::string over_a_line = "D" + std::string(1011, 'X') + kNumber + "Y";
  struct Case {
    const char *what;
    std::vector<Step> steps;
    std::vector<Seen> units;
  } const kCases[] = {
      // 1. The rest holds the other framing's end character: it runs on to the frame's own end.
      {"an STX frame's rest with SO in its text",
       {At(0,
           "\x02"
           "AB"),
        CutAt(500), At(700, stx_rest)},
       {{"unit",
         "\x02"
         "AB",
         0},
        {"rest of STX", stx_rest, 700}}},
      {"an SI frame's rest with ETX in its text",
       {At(0,
           "\x0F"
           "AB"),
        CutAt(500), At(700, si_rest)},
       {{"unit",
         "\x0F"
         "AB",
         0},
        {"rest of SI", si_rest, 700}}},
      // 2. More than a line holds outside a frame: cut at the line's length.
      {"over a line outside a frame",
       {At(0, over_a_line)},
       {{"unit", over_a_line.substr(0, 1024), 0}, {"unit", over_a_line.substr(1024), 0}}},
      // 3. A pause inside a run outside a frame.
      {"a run with a pause in it",
       {At(0, kNumber.substr(0, 10)), At(450, kNumber.substr(10))},
       {{"unit", kNumber.substr(0, 10), 0}, {"unit", kNumber.substr(10), 450}}},
      // 4. An ACK inside the rest of a broken frame ends it.
      {"an ACK inside a rest",
       {At(0,
           "\x02"
           "AB"),
        At(700, kNumber.substr(0, 10) + "\x06" + kNumber.substr(10))},
       {{"unit",
         "\x02"
         "AB",
         0},
        {"rest of STX", kNumber.substr(0, 10), 700},
        {"unit", "\x06", 700},
        {"unit", kNumber.substr(10), 700}}},
  };
  for (const Case &c : kCases) {
    EXPECT_EQ(Units(c.steps), c.units) << c.what;
  }
}

}  // namespace
