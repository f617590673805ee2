// A cancel at each point of an exchange on the scripted line: the status, the answer, when the
// command ended, what the host wrote (never a byte after the cancel), and that the next command
// waits for a quiet line and then works. Also the cancel's bookkeeping: one that comes when no
// command runs, or late, after its command, is not kept.
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "link/frame.h"
#include "pdvkit/pinpad_protocol.hpp"
#include "pinpad/pad_cancel.h"
#include "pinpad/pad_line.h"
#include "support/scripted_line.h"

namespace {

namespace pinpad = pdvkit::pinpad;
using Bytes = std::vector<uint8_t>;
using pdvkit_test::ScriptedLine;
using Reply = ScriptedLine::Reply;

constexpr uint64_t kMs = 1000;
constexpr uint64_t kCharUs = 8334;       // a character at 1200 baud, 7E1
constexpr uint64_t kPacketUs = 41667;    // A1's packet on the line
constexpr uint64_t kQuietUs = 40 * kMs;  // the quiet window after a byte from the pad
constexpr uint8_t kACK = pdvkit::link::kACK;
constexpr uint8_t kEOT = 0x04;  // neither ACK nor NAK

// `text` in STX/ETX framing; `check` replaces the check character when it is not -1.
Bytes Frame(const std::string &text, int check = -1) {
  Bytes frame;
  frame.push_back(pdvkit::link::kSTX);
  frame.insert(frame.end(), text.begin(), text.end());
  frame.push_back(pdvkit::link::kETX);
  const uint8_t lrc = pdvkit::link::check_character(frame.data() + 1, text.size() + 1);
  frame.push_back(check < 0 ? lrc : static_cast<uint8_t>(check));
  return frame;
}

// The pad sends `bytes` a character time apart from `at_us` on, counted from when it has the
// packet.
void SendsAt(Reply *reply, uint64_t at_us, const Bytes &bytes) {
  for (size_t i = 0; i < bytes.size(); ++i)
    reply->chunks.push_back({at_us + i * kCharUs, {bytes[i]}});
}

// ACK at once, then `answer` (a whole frame, or any bytes) 100 ms later.
Reply AckThen(const Bytes &answer) {
  Reply reply;
  SendsAt(&reply, 0, {kACK});
  SendsAt(&reply, 100 * kMs, answer);
  return reply;
}

// The exchange of A1 as a pad handle runs it, with an answer waited for up to 60 s.
struct Outcome {
  uint16_t status;
  std::string answer;
};
Outcome Exchange(ScriptedLine &line, bool pad_may_be_sending) {
  const Bytes packet = Frame("A1");
  uint16_t status = pinpad::send_packet(line, packet.data(), static_cast<uint32_t>(packet.size()),
                                        pad_may_be_sending);
  char answer[256] = "untouched";
  uint8_t length = 0;
  if (status == ppOk) status = pinpad::receive_answer(line, true, length, answer, 60000);
  return {status, answer};
}

std::string Hex(const Bytes &bytes) {
  std::string out;
  for (uint8_t b : bytes) {
    char text[4];
    snprintf(text, sizeof text, "%02X ", b);
    out += text;
  }
  return out;
}

TEST(PadCancelTest, EachLandingPointOnTheFakeClock) {
  const Bytes a1 = Frame("A1");
  Bytes a1_then_ack = a1;
  a1_then_ack.push_back(kACK);
  // The answer starts 100 ms after the packet reached the pad (at 41.667 ms).
  const uint64_t answer_us = kPacketUs + 100 * kMs;
  const Bytes long_answer = Frame("A1PIN 0123456789");  // 19 bytes: 158 ms on the line
  Bytes bad_then_noise = Frame("A1X", 0x00);
  bad_then_noise.insert(bad_then_noise.end(), 10, kEOT);
  const Bytes ok = Frame("A1OK");  // its check character reaches the host at 191.671 ms
  Reply silent_after_ack;
  SendsAt(&silent_after_ack, 0, {kACK});
  Reply strays;
  SendsAt(&strays, 0, Bytes(20, kEOT));
  Reply held = silent_after_ack;
  held.hold_us = 100 * kMs;

  struct Case {
    const char *name;
    std::vector<Reply> replies;  // to the cancelled command's packets
    uint64_t cancel_us;
    uint16_t status;
    const char *answer;
    uint64_t ended_us;
    Bytes written;  // everything the cancelled command wrote
  } cases[] = {
      // Cancelled as the command starts: nothing goes out.
      {"at the instant the command starts", {}, 0, ppCancelled, "untouched", 0, {}},
      // The device holds the packet 100 ms: it is sent whole, and the command ends then (the pad's
      // ACK comes after it).
      {"while the packet is on its way", {held}, 50 * kMs, ppCancelled, "untouched", 100 * kMs, a1},
      {"while waiting for the ACK", {Reply()}, 500 * kMs, ppCancelled, "untouched", 500 * kMs, a1},
      // A run of stray bytes: the next attempt waits for a quiet line, and the cancel ends it.
      {"between attempts", {strays}, 80 * kMs, ppCancelled, "untouched", 80 * kMs, a1},
      {"while waiting for the answer's first byte",
       {silent_after_ack},
       2000 * kMs,
       ppCancelled,
       "untouched",
       2000 * kMs,
       a1},
      {"in the middle of the answer",
       {AckThen(long_answer)},
       answer_us + 3 * kCharUs + 1,
       ppCancelled,
       "untouched",
       answer_us + 3 * kCharUs + 1,
       a1},
      // A bad frame followed by noise: the NAK waits for a quiet line, and the cancel ends it.
      {"while waiting to NAK a bad frame",
       {AckThen(bad_then_noise)},
       answer_us + 9 * kCharUs,
       ppCancelled,
       "untouched",
       answer_us + 9 * kCharUs,
       a1},
      // The ACK is written at 191.671 ms: the answer stands and the 500 ms pause is cut short.
      {"in the pause after the ACK",
       {AckThen(ok)},
       300 * kMs,
       ppOk,
       "A1OK",
       300 * kMs,
       a1_then_ack},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Reply> replies = c.replies;
    replies.push_back(AckThen(Frame("A1NEXT")));  // the next command's
    ScriptedLine line;
    line.reply_to_packets(replies);
    line.cancel_at(c.cancel_us);

    const Outcome outcome = Exchange(line, false);
    EXPECT_EQ(c.status, outcome.status);
    EXPECT_EQ(c.answer, outcome.answer);
    EXPECT_EQ(c.ended_us, line.now_us());
    EXPECT_EQ(Hex(c.written), Hex(line.written()));
    for (const ScriptedLine::Write &write : line.writes()) {
      EXPECT_LT(write.at_us, c.cancel_us) << "written after the cancel";
    }

    // The next command waits for the line to be quiet (the pad may still be sending what the
    // cancel cut off), then goes as usual.
    const size_t first_write = line.writes().size();
    line.new_command();
    const Outcome next = Exchange(line, outcome.status == ppCancelled);
    EXPECT_EQ(ppOk, next.status);
    EXPECT_EQ("A1NEXT", next.answer);
    ASSERT_GT(line.writes().size(), first_write);
    const ScriptedLine::Write &packet = line.writes()[first_write];
    EXPECT_EQ(Hex(a1), Hex(packet.bytes));
    EXPECT_GE(packet.at_us, packet.last_arrival_us + kQuietUs) << "not after a quiet line";
    if (outcome.status == ppCancelled) {
      EXPECT_GE(packet.at_us, c.ended_us + kQuietUs) << "no wait for a quiet line";
    }
  }
}

// Without a cancel, the exchange is the one the other tables describe: the scripted cancel never
// fires on its own.
TEST(PadCancelTest, NoCancelNoChange) {
  ScriptedLine line;
  line.reply_to_packets({AckThen(Frame("A1OK"))});
  const Outcome outcome = Exchange(line, false);
  EXPECT_EQ(ppOk, outcome.status);
  EXPECT_EQ("A1OK", outcome.answer);
  EXPECT_FALSE(line.cancelled());
}

TEST(PadCancelTest, ACancelIsForTheCommandInProgressOnly) {
  pinpad::PadCancel cancel;
  // No command runs: nothing is kept for the next one.
  EXPECT_FALSE(cancel.request());
  cancel.begin();
  EXPECT_FALSE(cancel.requested());
  EXPECT_TRUE(cancel.request());
  EXPECT_TRUE(cancel.requested());
  cancel.end();
  EXPECT_FALSE(cancel.request());
  // A cancel stored for the last command, late (a signal handler interrupted between its look
  // and its store), does not reach this one.
  cancel.begin();
  EXPECT_FALSE(cancel.requested()) << "a cancel of the last command reached this one";
  cancel.end();
}

}  // namespace
