// The pad link's exchange on a scripted line with a clock of its own: what the pad does and when,
// the status, and what the host wrote and when, for the command's five attempts and for the
// collection of the answer; and the bounds the documentation gives for a command's attempts.
#include "pinpad/pad_line.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "link/frame.h"
#include "pdvkit/pinpad_protocol.hpp"
#include "support/scripted_line.h"

namespace {

namespace pinpad = pdvkit::pinpad;
using Bytes = std::vector<uint8_t>;
using pdvkit_test::ScriptedLine;
using Chunk = ScriptedLine::Chunk;
using Reply = ScriptedLine::Reply;

constexpr uint64_t kNever = ScriptedLine::kNever;
constexpr uint64_t kMs = 1000;
constexpr uint8_t kACK = pdvkit::link::kACK;
constexpr uint8_t kNAK = pdvkit::link::kNAK;
constexpr uint8_t kEOT = 0x04;      // neither ACK nor NAK
constexpr uint64_t kCharUs = 8334;  // a character at 1200 baud, 7E1

// A packet in STX/ETX framing.
Bytes Packet(const std::string &command) {
  const size_t length = command.size();
  Bytes packet(length + 3);
  packet[0] = pdvkit::link::kSTX;
  std::copy(command.begin(), command.end(), packet.begin() + 1);
  packet[length + 1] = pdvkit::link::kETX;
  packet[length + 2] = pdvkit::link::check_character(packet.data() + 1, length + 1);
  return packet;
}

// The pad sends `count` bytes `byte`, a character time apart, `after_us` once it has the packet.
Reply Sends(uint8_t byte, uint64_t after_us = 0, int count = 1) {
  Reply reply;
  for (int i = 0; i < count; ++i) reply.chunks.push_back({after_us + i * kCharUs, {byte}});
  return reply;
}
Reply Ack(uint64_t after_us = 0) {
  return Sends(kACK, after_us);
}
Reply Nak() {
  return Sends(kNAK);
}
Reply Stray(int count = 1) {
  return Sends(kEOT, 0, count);
}
Reply Silence() {
  return Reply();
}
Reply Refused() {
  Reply reply;
  reply.write_fails = true;
  return reply;
}
// The device holds the packet `hold_us` before it leaves; the pad then does as `then` says.
Reply Held(uint64_t hold_us, Reply then = Reply()) {
  then.hold_us = hold_us;
  return then;
}

constexpr uint64_t kRefused = kNever - 1;

// The link's writes as "at>sent" in microseconds ("-" a packet that never left, "refused" one the
// device refused), or "at:byte" for a control character.
std::string Describe(const std::vector<ScriptedLine::Write> &writes) {
  std::string out;
  for (const ScriptedLine::Write &w : writes) {
    char text[64];
    if (w.bytes.size() == 1) {
      snprintf(text, sizeof text, "%llu:%02X ", static_cast<unsigned long long>(w.at_us),
               w.bytes[0]);
    } else if (w.failed) {
      snprintf(text, sizeof text, "%llu>refused ", static_cast<unsigned long long>(w.at_us));
    } else if (w.sent_us == kNever) {
      snprintf(text, sizeof text, "%llu>- ", static_cast<unsigned long long>(w.at_us));
    } else {
      snprintf(text, sizeof text, "%llu>%llu ", static_cast<unsigned long long>(w.at_us),
               static_cast<unsigned long long>(w.sent_us));
    }
    out += text;
  }
  return out;
}

struct Sent {
  uint64_t at_us;
  uint64_t sent_us;  // kNever: it never left; kRefused: the device refused it
};

std::string Describe(const std::vector<Sent> &sent) {
  std::vector<ScriptedLine::Write> writes;
  for (const Sent &s : sent) {
    ScriptedLine::Write w{s.at_us, Bytes(2)};
    w.failed = s.sent_us == kRefused;
    w.sent_us = s.sent_us == kRefused ? kNever : s.sent_us;
    writes.push_back(w);
  }
  return Describe(writes);
}

// Packets written at `times` that left the device at once.
std::vector<Sent> SentAt(const std::vector<uint64_t> &times) {
  std::vector<Sent> sent;
  for (uint64_t at : times) sent.push_back({at, at});
  return sent;
}

// ---- The command's attempts ---------------------------------------------------------------------

// A1's packet takes 41.667 ms on the line; a NAK or stray byte is followed by the 40 ms window.
TEST(SendPacketTest, AttemptsOnTheFakeClock) {
  const Bytes a1 = Packet("A1");
  // Five copies, each after a byte from the pad and a quiet line, or after 1 s of silence once
  // the packet had left the line (41.667 ms after it was written, rounded up to the millisecond).
  const std::vector<Sent> quiet_apart = SentAt({0, 81667, 163334, 245001, 326668});
  const std::vector<Sent> second_apart = SentAt({0, 1042000, 2084000, 3126000, 4168000});
  struct Case {
    const char *name;
    std::vector<Chunk> input;    // what reaches the host whatever it writes
    std::vector<Reply> replies;  // to the 1st, 2nd... packet; the last one repeats
    uint16_t status;
    std::vector<Sent> sent;
    uint64_t ended_us;
  } cases[] = {
      {"ACK at once", {}, {Ack()}, ppOk, {{0, 0}}, 41667},
      {"NAK, then ACK", {}, {Nak(), Ack()}, ppOk, {{0, 0}, {81667, 81667}}, 123334},
      {"NAK always", {}, {Nak()}, ppNakReceived, quiet_apart, 368335},
      {"silence always", {}, {}, ppNoAnswer, second_apart, 5210000},
      {"NAK four times, then silence",
       {},
       {Nak(), Nak(), Nak(), Nak(), Silence()},
       ppNoAnswer,
       quiet_apart,
       1368668},
      {"silence four times, then NAK",
       {},
       {Silence(), Silence(), Silence(), Silence(), Nak()},
       ppNakReceived,
       second_apart,
       4209667},
      {"a stray byte, then ACK", {}, {Stray(), Ack()}, ppOk, {{0, 0}, {81667, 81667}}, 123334},
      {"stray byte always", {}, {Stray()}, ppNoAnswer, quiet_apart, 368335},
      // The next copy waits for the line to be quiet after the sixth byte (41.667 + 5 x 8.334
      // ms), not the first.
      {"a run of six stray bytes, then ACK",
       {},
       {Stray(6), Ack()},
       ppOk,
       {{0, 0}, {123337, 123337}},
       165004},
      {"the device refuses every write",
       {},
       {Refused()},
       ppWriteFailed,
       {{0, kRefused}, {0, kRefused}, {0, kRefused}, {0, kRefused}, {0, kRefused}},
       0},
      {"the device refuses the first write",
       {},
       {Refused(), Ack()},
       ppOk,
       {{0, kRefused}, {0, 0}},
       41667},
      {"NAK, then refused writes",
       {},
       {Nak(), Refused()},
       ppWriteFailed,
       {{0, 0}, {81667, kRefused}, {81667, kRefused}, {81667, kRefused}, {81667, kRefused}},
       81667},
      // The purge before each attempt: an ACK held before the command is not its
      // acknowledgement, and a packet still queued in the device never follows its next copy.
      {"a stale ACK held before the command",
       {{0, {kACK}}},
       {Nak()},
       ppNakReceived,
       quiet_apart,
       368335},
      {"a packet held past the write's limit is dropped",
       {},
       {Held(301 * kMs, Ack()), Ack()},
       ppOk,
       {{0, kNever}, {300000, 300000}},
       341667},
      // The wait for the ACK starts when the packet has left the device.
      {"the device holds each packet 250 ms",
       {},
       {Held(250 * kMs)},
       ppNoAnswer,
       {{0, 250000},
        {1250000, 1500000},
        {2500000, 2750000},
        {3750000, 4000000},
        {5000000, 5250000}},
       6250000},
  };
  for (const Case &c : cases) {
    ScriptedLine line(c.input);
    line.reply_to_packets(c.replies);
    EXPECT_EQ(pinpad::send_packet(line, a1.data(), static_cast<uint32_t>(a1.size())), c.status)
        << c.name;
    EXPECT_EQ(Describe(line.writes()), Describe(c.sent)) << c.name;
    for (const ScriptedLine::Write &w : line.writes()) EXPECT_EQ(w.bytes, a1) << c.name;
    EXPECT_EQ(line.now_us(), c.ended_us) << c.name;
    EXPECT_FALSE(line.hung()) << c.name;
  }
}

TEST(SendPacketTest, GivesUpAtItsLimits) {
  const Bytes a1 = Packet("A1");
  const Bytes longest = Packet(std::string(509, 'C'));
  const std::vector<Reply> four_silent = {Silence(), Silence(), Silence(), Silence()};
  auto then = [&four_silent](Reply last) {
    std::vector<Reply> replies = four_silent;
    replies.push_back(last);
    return replies;
  };
  struct Case {
    const char *name;
    const Bytes &packet;
    std::vector<Reply> replies;
    uint16_t status;
    size_t writes;
    uint64_t ended_us;
  } cases[] = {
      // The ACK's deadline, on the fifth attempt (written at 4.168 s): 1 s after the pad has the
      // packet, and the wait ends on a whole millisecond.
      {"ACK 1000 ms after the fifth packet", a1, then(Ack(1000 * kMs)), ppOk, 5, 5209667},
      {"ACK 1001 ms after the fifth packet", a1, then(Ack(1001 * kMs)), ppNoAnswer, 5, 5210000},
      // A1's write has 300 ms (50 ms a byte and 50 more) to leave the device.
      {"packet held 300 ms", a1, {Held(300 * kMs, Ack())}, ppOk, 1, 300000},
      {"packet held 301 ms, always", a1, {Held(301 * kMs)}, ppWriteFailed, 5, 1500000},
      // The longest packet: 512 characters, 4.267 s on the line; its write has 25.65 s.
      {"509 characters, silence", longest, {}, ppNoAnswer, 5, 5 * 5267000},
      {"509 characters held 25.65 s", longest, {Held(25650 * kMs, Ack())}, ppOk, 1, 25650000},
      {"509 characters held 25.651 s",
       longest,
       {Held(25651 * kMs)},
       ppWriteFailed,
       5,
       5 * 25650000},
  };
  for (const Case &c : cases) {
    ScriptedLine line;
    line.reply_to_packets(c.replies);
    EXPECT_EQ(pinpad::send_packet(line, c.packet.data(), static_cast<uint32_t>(c.packet.size())),
              c.status)
        << c.name;
    EXPECT_EQ(line.writes().size(), c.writes) << c.name << ": " << Describe(line.writes());
    EXPECT_EQ(line.now_us(), c.ended_us) << c.name;
  }
}

// How long send_packet takes on the fake clock, in tenths of a second, rounded.
uint64_t TenthsToSend(const Bytes &packet, std::vector<Chunk> input, std::vector<Reply> replies) {
  ScriptedLine line(std::move(input));
  line.reply_to_packets(std::move(replies));
  pinpad::send_packet(line, packet.data(), static_cast<uint32_t>(packet.size()));
  return (line.now_us() + 50000) / 100000;
}

TEST(SendPacketTest, AttemptsEndWithinTheDocumentedBounds) {
  // The longest: a stray byte just before each acknowledgement's deadline, and the line then
  // busy for as long as the longest answer frame (257 characters), so that every attempt but
  // the last waits for its ACK and then for a quiet line as long as it can.
  struct Case {
    const char *name;
    Bytes packet;
    uint64_t documented_tenths;
  } cases[] = {
      {"two characters", Packet("A1"), 138},
      {"509 characters", Packet(std::string(509, 'C')), 349},
  };
  // The stray byte at once, shortly before the deadline, or as the wait for it ends (1 s after
  // the pad has the packet, rounded up to the millisecond); then alone, or the whole run.
  const uint64_t offsets_us[] = {0, 999000, 1000333};
  const int runs[] = {1, 257};
  for (const Case &c : cases) {
    uint64_t longest = 0;
    for (uint64_t offset : offsets_us) {
      for (int run : runs) {
        longest = std::max(longest, TenthsToSend(c.packet, {}, {Sends(kEOT, offset, run)}));
      }
    }
    EXPECT_EQ(longest, c.documented_tenths) << c.name;
  }
  const Bytes a1 = Packet("A1");
  // A silent pad: five waits of 1 s after the line time.
  EXPECT_EQ(TenthsToSend(a1, {}, {}), 52u);
  // A line that never goes quiet: each attempt ends on its first stray byte, and four waits for a
  // quiet line give up after 2.14 s each.
  std::vector<Chunk> busy;
  for (uint64_t at = 0; at < 10000000; at += kCharUs) busy.push_back({at, {kEOT}});
  EXPECT_EQ(TenthsToSend(a1, busy, {}), 86u);
}

// ---- The answer -------------------------------------------------------------------------------

constexpr char kFill = 'U';
constexpr uint8_t kUntouched = 77;
constexpr uint32_t kNoLimit = 0xFFFFFFFFu;

const Bytes kOk = {0x02, 0x4F, 0x4B, 0x03, 0x07};
const Bytes kOkInSiSo = {0x0F, 0x4F, 0x4B, 0x0E, 0x0A};
const Bytes kBadCheck = {0x02, 0x4F, 0x4B, 0x03, 0x00};

struct Control {
  uint64_t at_us;
  uint8_t byte;
};

std::string Describe(const std::vector<Control> &controls) {
  std::vector<ScriptedLine::Write> writes;
  for (const Control &c : controls) writes.push_back({c.at_us, {c.byte}});
  return Describe(writes);
}

TEST(ReceiveAnswerTest, AnswersOnTheFakeClock) {
  std::string over_long(1, '\x02');
  over_long += std::string(255, 'A');
  const Bytes over_long_frame(over_long.begin(), over_long.end());
  std::vector<Chunk> never_quiet = {{0, kBadCheck}};
  for (uint64_t at = 8334; at < 3000000; at += kCharUs) never_quiet.push_back({at, {kEOT}});
  struct Case {
    const char *name;
    bool stx;
    std::vector<Chunk> input;
    uint64_t departure_us;
    uint32_t timeout_ms;
    uint16_t status;
    std::string answer;  // with ppOk; else the answer and its length are left alone
    std::vector<Control> written;
    uint64_t ended_us;
  } cases[] = {
      // A good answer is ACKed at once, and the collection returns after a pause of 500 ms.
      {"good answer", true, {{0, kOk}}, kNever, 2000, ppOk, "OK", {{0, kACK}}, 500000},
      {"good answer in SI/SO",
       false,
       {{0, kOkInSiSo}},
       kNever,
       2000,
       ppOk,
       "OK",
       {{0, kACK}},
       500000},
      {"zero time-out, answer held", true, {{0, kOk}}, kNever, 0, ppOk, "OK", {{0, kACK}}, 500000},
      {"zero time-out, nothing held", true, {}, kNever, 0, ppNoAnswer, "", {}, 0},
      {"silence", true, {}, kNever, 300, ppNoAnswer, "", {}, 300000},
      // A bad frame is NAKed once the line has been quiet for 40 ms.
      {"wrong start character, then good",
       true,
       {{0, kOkInSiSo}, {100000, kOk}},
       kNever,
       2000,
       ppOk,
       "OK",
       {{40000, kNAK}, {100000, kACK}},
       600000},
      {"bad check character five times",
       true,
       {{0, kBadCheck},
        {100000, kBadCheck},
        {200000, kBadCheck},
        {300000, kBadCheck},
        {400000, kBadCheck}},
       kNever,
       2000,
       ppNoAnswer,
       "",
       {{40000, kNAK}, {140000, kNAK}, {240000, kNAK}, {340000, kNAK}, {440000, kNAK}},
       440000},
      {"bad check character, then silence",
       true,
       {{0, kBadCheck}},
       kNever,
       300,
       ppNoAnswer,
       "",
       {{40000, kNAK}},
       340000},
      // A stall of 500 ms inside the frame is NAKed when it ends; one of 499 ms is no stall.
      {"stall inside the frame",
       true,
       {{0, {0x02, 0x4F}}, {1000000, kOk}},
       kNever,
       2000,
       ppOk,
       "OK",
       {{500000, kNAK}, {1000000, kACK}},
       1500000},
      {"pause of 499 ms inside the frame",
       true,
       {{0, {0x02, 0x4F}}, {499000, {0x4B, 0x03, 0x07}}},
       kNever,
       2000,
       ppOk,
       "OK",
       {{499000, kACK}},
       999000},
      // 254 data bytes are an answer; 255 without an end character are NAKed without waiting
      // for more.
      {"254 data bytes",
       true,
       {{0, Packet(std::string(254, 'A'))}},
       kNever,
       2000,
       ppOk,
       std::string(254, 'A'),
       {{0, kACK}},
       500000},
      {"255 bytes without an end character, then good",
       true,
       {{0, over_long_frame}, {100000, kOk}},
       kNever,
       2000,
       ppOk,
       "OK",
       {{40000, kNAK}, {100000, kACK}},
       600000},
      // A line that never goes quiet is NAKed once 2.14 s have passed since the last byte of the
      // frame was read (at the first stray byte after them); the next attempt reads a stray
      // byte, and its NAK waits for the end of the run (the last byte at 2.992 s).
      {"a line that never goes quiet",
       true,
       never_quiet,
       kNever,
       300,
       ppNoAnswer,
       "",
       {{2141838, kNAK}, {3031906, kNAK}},
       3331906},
      // A pad that goes away ends even a wait without limit.
      {"the pad goes away inside the answer",
       true,
       {{0, {0x02, 0x4F}}},
       300000,
       kNoLimit,
       ppNoAnswer,
       "",
       {{300000, kNAK}},
       300000},
      {"the pad goes away before the answer",
       true,
       {},
       300000,
       kNoLimit,
       ppNoAnswer,
       "",
       {},
       300000},
  };
  for (const Case &c : cases) {
    ScriptedLine line(c.input, c.departure_us);
    char answer[300];
    memset(answer, kFill, sizeof answer);
    uint8_t length = kUntouched;
    EXPECT_EQ(pinpad::receive_answer(line, c.stx, length, answer, c.timeout_ms), c.status)
        << c.name;
    EXPECT_EQ(Describe(line.writes()), Describe(c.written)) << c.name;
    EXPECT_EQ(line.now_us(), c.ended_us) << c.name;
    EXPECT_FALSE(line.hung()) << c.name;
    if (c.status != ppOk) {
      EXPECT_EQ(length, kUntouched) << c.name;
      EXPECT_EQ(std::string(answer, sizeof answer), std::string(sizeof answer, kFill)) << c.name;
      continue;
    }
    const std::string &want = c.answer;
    EXPECT_EQ(length, want.size()) << c.name;
    EXPECT_EQ(std::string(answer, length), want) << c.name;
    EXPECT_EQ(answer[length], '\0') << c.name;
    EXPECT_EQ(std::string(answer + length + 1, sizeof answer - length - 1),
              std::string(sizeof answer - length - 1, kFill))
        << c.name;
  }
}

}  // namespace
