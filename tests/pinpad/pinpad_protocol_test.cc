// The packet protocol against the virtual PIN pad: framing, the acknowledgement of a command and
// the collection of the answer, with what the pad does scripted in each test.
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pad_fixture.h"
#include "pdvkit/pinpad_protocol.hpp"

namespace pinpad_test {
namespace {

using ProtocolTest = PadTest;

// The rows fit a text comparison with "20": "", "12", "2" and "20" go out between SI and SO, while
// "21", "A1" and "Z" come after it and go out between STX and ETX. The check character covers the
// text and the end character but not the start, so "21" gives 0x32 ^ 0x31 ^ 0x03 = 0x00, which is
// sent like any other value.
TEST_F(ProtocolTest, FramesEachCommandByteForByte) {
  struct Case {
    std::string command;
    Bytes packet;
  } cases[] = {
      {"A1", {0x02, 0x41, 0x31, 0x03, 0x73}},
      {"12", {0x0F, 0x31, 0x32, 0x0E, 0x0D}},
      {"20", {0x0F, 0x32, 0x30, 0x0E, 0x0C}},  // does not come after "20"
      {"21", {0x02, 0x32, 0x31, 0x03, 0x00}},
      {"Z", {0x02, 0x5A, 0x03, 0x59}},
      {"2", {0x0F, 0x32, 0x0E, 0x3C}},
      {"", {0x0F, 0x0E, 0x0E}},  // the check character equals the end character
  };
  pad_.set_default_script(NoAnswer());
  // One object sends all the rows, so the framing has to be chosen afresh for each command and not
  // kept from the one before.
  VERProtPinPad pinpad(kPort);
  for (const Case &c : cases) {
    // The pad's log grows until it is cleared; without this the comparison below would also see
    // the packets of earlier rows.
    Clear();
    std::string command = c.command;
    EXPECT_EQ(pinpad.Send(&command[0]), ppOk) << "command '" << c.command << "'";
    EXPECT_EQ(command, c.command) << "Send changed the command";
    EXPECT_EQ(Hex(pad_.packets_received()), Hex(std::vector<Bytes>{c.packet}))
        << "command '" << c.command << "'";
  }
}

// End to end; silence between the NAKs, and when each copy goes out, are in the fake-clock table
// of pad_line_test.cc (SendPacketTest), and a silent pad end to end below.
TEST_F(ProtocolTest, RepeatsTheCommandUntilAcknowledged) {
  const Bytes a1 = {0x02, 0x41, 0x31, 0x03, 0x73};
  struct Case {
    const char *name;
    std::vector<Reaction> reactions;  // the pad's reaction to the 1st, 2nd... packet
    uint16_t status;
    size_t writes;
  } cases[] = {
      {"ACK at once", {Reaction::ack()}, ppOk, 1},
      {"NAK twice, then ACK", {Reaction::nak(), Reaction::nak(), Reaction::ack()}, ppOk, 3},
      {"NAK always", {Reaction::nak()}, ppNakReceived, 5},
      {"0x04 in place of ACK, then ACK", {Reaction::stray(0x04), Reaction::ack()}, ppOk, 2},
      {"0x04 always", {Reaction::stray(0x04)}, ppNoAnswer, 5},
  };
  for (const Case &c : cases) {
    pad_.set_default_script(NoAnswer(c.reactions));
    VERProtPinPad pinpad(kPort);
    Clear();
    char command[] = "A1";
    EXPECT_EQ(pinpad.Send(command), c.status) << c.name;
    Settle();
    EXPECT_EQ(Hex(pad_.packets_received()), Hex(std::vector<Bytes>(c.writes, a1))) << c.name;
  }
}

TEST_F(ProtocolTest, FaultCountsApplyToEveryExchange) {
  // Six NAKs are more than one exchange's five attempts: every exchange ends NAKed, none carries
  // the sixth into the next.
  pad_.set_default_script(
      NoAnswer({Reaction::nak(), Reaction::nak(), Reaction::nak(), Reaction::nak(), Reaction::nak(),
                Reaction::nak(), Reaction::ack()}));
  VERProtPinPad pinpad(kPort);
  for (int exchange = 1; exchange <= 3; ++exchange) {
    char command[] = "A1";
    // Were the reactions carried over, the second exchange would meet the sixth NAK, then the ACK,
    // and return ppOk.
    EXPECT_EQ(pinpad.Send(command), ppNakReceived) << "exchange " << exchange;
  }
  // An answer NAKed five times: the host has given up, and the pad sends it no sixth time.
  Script bad;
  bad.transmissions = {Transmission::bad_check()};
  pad_.set_default_script(bad);
  Clear();
  char command[] = "A1";
  ASSERT_EQ(pinpad.Send(command), ppOk);
  char answer[255];
  uint8_t length = 0;
  EXPECT_EQ(pinpad.Receive(length, answer, 2000), ppNoAnswer);
  // Leaves time for a sixth transmission to show up, should the pad still make one.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Settle();
  size_t frames = 0;
  // sent() is one run of bytes, so frames are counted by their start character; the answer to A1
  // is framed with STX.
  for (uint8_t byte : pad_.sent()) frames += byte == pdvkit_sim::kSTX ? 1 : 0;
  EXPECT_EQ(frames, 5u) << Hex(pad_.sent());
}

TEST_F(ProtocolTest, SilentPadGetsFiveWritesASecondApart) {
  pad_.set_default_script(NoAnswer({Reaction::silence()}));
  VERProtPinPad pinpad(kPort);
  Clear();
  char command[] = "A1";
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(pinpad.Send(command), ppNoAnswer);
  const double elapsed = MsSince(start);
  // The last write is followed by a full wait too. Five waits of a second give at least 5000 ms,
  // where the four gaps between writes alone would give 4000.
  EXPECT_GE(elapsed, 4900);
  EXPECT_LE(elapsed, 8000);
  std::vector<Clock::time_point> starts;
  for (const pdvkit_sim::LineEvent &e : pad_.events()) {
    // The A1 packet holds 0x02 just once, at its start, so this picks one time for each write.
    if (e.from_host && e.byte == pdvkit_sim::kSTX) starts.push_back(e.when);
  }
  ASSERT_EQ(starts.size(), 5u);
  for (size_t i = 1; i < starts.size(); ++i) {
    const double gap = std::chrono::duration<double, std::milli>(starts[i] - starts[i - 1]).count();
    EXPECT_GE(gap, 950) << "between writes " << i << " and " << i + 1;
    EXPECT_LE(gap, 1600) << "between writes " << i << " and " << i + 1;
  }
}

TEST_F(ProtocolTest, StaleAnswerIsDiscardedBeforeTheNextCommand) {
  // B1's answer is never collected; it sits in the ring buffer when A1 goes out, and must not be
  // taken for A1's acknowledgement.
  Script b1;
  b1.answer = "LATE";
  pad_.set_script("B1", b1);
  pad_.set_script("A1", NoAnswer());
  VERProtPinPad pinpad(kPort);
  char late[] = "B1";
  ASSERT_EQ(pinpad.Send(late), ppOk);
  // Gives B1's answer time to reach the host's ring buffer, which is the state this test needs.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Clears the pad's log of B1's packet; the unread answer on the host's side stays where it is.
  Clear();
  char command[] = "A1";
  EXPECT_EQ(pinpad.Send(command), ppOk);
  // A stale byte read in place of the ACK would have cost an attempt, and the pad would have seen
  // a second packet.
  EXPECT_EQ(pad_.packets_received().size(), 1u) << Hex(pad_.packets_received());
}

TEST_F(ProtocolTest, RefusesCommandsThatDoNotFitThePacket) {
  pad_.set_default_script(NoAnswer());
  VERProtPinPad pinpad(kPort);
  // Start, end and check characters take three of the packet's 512 bytes, which leaves 509 for the
  // command. One more would make 513.
  std::string longest(509, 'C');
  ASSERT_EQ(pinpad.Send(&longest[0]), ppOk);
  ASSERT_EQ(pad_.packets_received().size(), 1u);
  EXPECT_EQ(pad_.packets_received()[0].size(), 512u);

  Clear();
  std::string too_long(510, 'C');
  EXPECT_EQ(pinpad.Send(&too_long[0]), ppWriteFailed);
  EXPECT_EQ(pinpad.Send(nullptr), ppWriteFailed);
  // A refused command must put nothing on the line, so any byte sent by mistake gets time to
  // arrive before the log is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(pad_.received().empty()) << Hex(pad_.received());
}

// ---- Receive -----------------------------------------------------------------------------------

constexpr uint8_t kUntouchedLength = 77;
// Fills the answer buffer beforehand, so that a byte Receive should have left alone shows up when
// it was written.
constexpr char kFill = 'U';

// The initial values mark what was never set: receive stays 0xFFFF when Exchange stops after a
// failed Send. The buffer is larger than the longest answer, 254 bytes and a NUL, so that a write
// past that end lands in bytes the checks below still look at.
struct Outcome {
  uint16_t send = 0xFFFF;
  uint16_t receive = 0xFFFF;
  uint8_t length = kUntouchedLength;
  char answer[300];
  double receive_ms = 0;  // how long Receive took
};

// Sends `command`, then collects the answer with `timeout_ms`.
void Exchange(const std::string &command, uint32_t timeout_ms, Outcome *out,
              uint32_t settle_ms = 0) {
  memset(out->answer, kFill, sizeof out->answer);
  VERProtPinPad pinpad(kPort);
  std::string text = command;
  out->send = pinpad.Send(&text[0]);
  // Without an acknowledged command there is no answer to collect; the test sees the failure in
  // send.
  if (out->send != ppOk) return;
  // With a settle time the answer is already in the ring buffer when Receive starts, which a
  // time-out of zero depends on. The pause is kept out of receive_ms.
  if (settle_ms != 0) std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
  const Clock::time_point start = Clock::now();
  out->receive = pinpad.Receive(out->length, out->answer, timeout_ms);
  out->receive_ms = MsSince(start);
}

// True when the answer buffer holds `text`, its NUL and nothing written after them.
::testing::AssertionResult HoldsAnswer(const Outcome &out, const std::string &text) {
  if (out.length != text.size()) {
    return ::testing::AssertionFailure()
           << "length " << int(out.length) << ", want " << text.size();
  }
  // The NUL is not counted in length. For "OK" the length is 2, byte 2 is the NUL, and bytes 3 to
  // 299 must still hold the fill.
  if (std::string(out.answer, text.size()) != text || out.answer[text.size()] != '\0') {
    return ::testing::AssertionFailure() << "answer '" << std::string(out.answer, text.size())
                                         << "', want '" << text << "' and a NUL";
  }
  for (size_t i = text.size() + 1; i < sizeof out.answer; ++i) {
    if (out.answer[i] != kFill) return ::testing::AssertionFailure() << "byte " << i << " written";
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult Untouched(const Outcome &out) {
  // A failed Receive must leave the caller's length alone as well as the buffer.
  if (out.length != kUntouchedLength) {
    return ::testing::AssertionFailure() << "length set to " << int(out.length);
  }
  for (size_t i = 0; i < sizeof out.answer; ++i) {
    if (out.answer[i] != kFill) return ::testing::AssertionFailure() << "byte " << i << " written";
  }
  return ::testing::AssertionSuccess();
}

TEST_F(ProtocolTest, CollectsAndAcknowledgesTheAnswer) {
  Outcome out;
  Exchange("A1", 2000, &out);
  ASSERT_EQ(out.send, ppOk);
  EXPECT_EQ(out.receive, ppOk);
  EXPECT_TRUE(HoldsAnswer(out, "OK"));
  EXPECT_EQ(Hex(pad_.sent()), Hex(Bytes{0x06, 0x02, 0x4F, 0x4B, 0x03, 0x07}));
  // The host's ACK is the last byte here. No Settle is needed, because the pause inside Receive
  // gives it time to reach the pad.
  EXPECT_EQ(Hex(pad_.received()), Hex(Bytes{0x02, 0x41, 0x31, 0x03, 0x73, 0x06}));
  // Receive returns after a pause of 500 ms that follows the ACK.
  const Clock::time_point ack = WhenReceived(kACK);
  // WhenReceived returns a default time point when the byte never came, and the pause computed
  // from that would be meaningless.
  ASSERT_NE(ack, Clock::time_point());
  const double pause = std::chrono::duration<double, std::milli>(Clock::now() - ack).count();
  EXPECT_GE(pause, 490);
  EXPECT_LE(out.receive_ms, 2000);
}

TEST_F(ProtocolTest, AnswerComesInTheFramingOfTheCommand) {
  Outcome out;
  Exchange("12", 2000, &out);
  ASSERT_EQ(out.send, ppOk);
  EXPECT_EQ(out.receive, ppOk);
  EXPECT_TRUE(HoldsAnswer(out, "OK"));
  // The end character is part of the check, so the same text gets another one here: 0x4F ^ 0x4B ^
  // 0x0E is 0x0A, against 0x07 with ETX.
  EXPECT_EQ(Hex(pad_.sent()), Hex(Bytes{0x06, 0x0F, 0x4F, 0x4B, 0x0E, 0x0A}));
  EXPECT_EQ(pad_.count_received(kACK), 1u);
}

// A frame that is begun but bad costs one NAK and brings the next transmission, up to five; the
// last entry of a list repeats. Silence where a frame should start brings no NAK, so "bad check
// character, then silence" counts one. In the raw frame 02 41 03 42 the check is 0x41 ^ 0x03 =
// 0x42, so the answer is "A" and the bytes after it are neither returned nor NAKed.
TEST_F(ProtocolTest, AnswerFaults) {
  struct Case {
    const char *name;
    std::string command;
    std::vector<Transmission> transmissions;  // the 1st, 2nd... transmission of the answer
    uint32_t timeout_ms;
    uint16_t status;
    const char *answer;  // null: answer and length untouched
    size_t naks;
  } cases[] = {
      {"wrong start character, then good",
       "A1",
       {Transmission::other_framing(), Transmission::good()},
       2000,
       ppOk,
       "OK",
       1},
      {"STX answer to an SI/SO command",
       "12",
       {Transmission::other_framing(), Transmission::good()},
       2000,
       ppOk,
       "OK",
       1},
      {"bad check character five times",
       "A1",
       {Transmission::bad_check()},
       2000,
       ppNoAnswer,
       nullptr,
       5},
      {"bad check character, then silence",
       "A1",
       {Transmission::bad_check(), Transmission::silence()},
       300,
       ppNoAnswer,
       nullptr,
       1},
      {"gap of 700 ms inside the frame",
       "A1",
       {Transmission::gap(), Transmission::good()},
       2000,
       ppOk,
       "OK",
       1},
      {"over-long answer without end character",
       "A1",
       {Transmission::no_end(), Transmission::good()},
       2000,
       ppOk,
       "OK",
       1},
      {"first end character ends the frame",
       "A1",
       {Transmission::raw({0x02, 0x41, 0x03, 0x42, 0x03, 0x03})},
       2000,
       ppOk,
       "A",
       0},
      {"empty answer, its check character equal to the end character",
       "A1",
       {Transmission::raw({0x02, 0x03, 0x03})},
       2000,
       ppOk,
       "",
       0},
      {"silence", "A1", {Transmission::silence()}, 300, ppNoAnswer, nullptr, 0},
  };
  for (const Case &c : cases) {
    Script script;
    script.transmissions = c.transmissions;
    pad_.set_default_script(script);
    Clear();
    Outcome out;
    Exchange(c.command, c.timeout_ms, &out);
    // The closing ACK or NAK may still be on its way when Receive returns, and it has to be in the
    // log before the counts below.
    Settle();
    ASSERT_EQ(out.send, ppOk) << c.name;
    EXPECT_EQ(out.receive, c.status) << c.name;
    if (c.answer != nullptr) {
      EXPECT_TRUE(HoldsAnswer(out, c.answer)) << c.name;
      // An accepted answer is ACKed once, however many NAKs came before it; a failed one is never
      // ACKed.
      EXPECT_EQ(pad_.count_received(kACK), 1u) << c.name;
    } else {
      EXPECT_TRUE(Untouched(out)) << c.name;
      EXPECT_EQ(pad_.count_received(kACK), 0u) << c.name;
    }
    EXPECT_EQ(pad_.count_received(kNAK), c.naks)
        << c.name << ": host sent " << Hex(pad_.received());
  }
}

TEST_F(ProtocolTest, StallInsideTheFrameIsRefusedAfterHalfASecond) {
  Script script;
  script.transmissions = {Transmission::gap(), Transmission::good()};
  pad_.set_default_script(script);
  Outcome out;
  Exchange("A1", 2000, &out);
  ASSERT_EQ(out.receive, ppOk);
  // The pad's first half of the answer left right after its ACK; the NAK follows 500 ms later.
  const std::vector<pdvkit_sim::LineEvent> events = pad_.events();
  Clock::time_point first_answer_byte;
  for (const pdvkit_sim::LineEvent &e : events) {
    // Stops at the first STX, since the good transmission after the NAK starts with another one.
    if (!e.from_host && e.byte == pdvkit_sim::kSTX) {
      first_answer_byte = e.when;
      break;
    }
  }
  const double to_nak =
      std::chrono::duration<double, std::milli>(WhenReceived(kNAK) - first_answer_byte).count();
  EXPECT_GE(to_nak, 480);
  // The pad resumes the frame after 700 ms, so a limit below that shows that the NAK came from the
  // stall and not from the late bytes.
  EXPECT_LE(to_nak, 690);
}

TEST_F(ProtocolTest, OverLongAnswerIsRefusedWithoutWaitingForItsEnd) {
  Script script;
  script.transmissions = {Transmission::no_end(), Transmission::good()};
  pad_.set_default_script(script);
  Outcome out;
  Exchange("A1", 2000, &out);
  ASSERT_EQ(out.receive, ppOk);
  EXPECT_TRUE(HoldsAnswer(out, "OK"));
  // The 255th byte after the start character is not an end character: the frame cannot be an
  // answer, and the NAK goes out at once rather than after a 500 ms wait for more.
  Clock::time_point first_answer_byte;
  for (const pdvkit_sim::LineEvent &e : pad_.events()) {
    if (!e.from_host && e.byte == pdvkit_sim::kSTX) {
      first_answer_byte = e.when;
      break;
    }
  }
  const double to_nak =
      std::chrono::duration<double, std::milli>(WhenReceived(kNAK) - first_answer_byte).count();
  // Well under 500 ms, so a wait for more bytes cannot be hidden in it. This needs the unpaced
  // pad: at 8.33 ms a character, 256 characters alone would take over 2 s.
  EXPECT_LE(to_nak, 350);
}

TEST_F(ProtocolTest, ZeroTimeOutTakesOnlyWhatIsAlreadyHeld) {
  pad_.set_default_script(Script());
  Outcome held;
  // With no time to wait, Receive still takes a complete answer that arrived during the 200 ms.
  Exchange("A1", 0, &held, /*settle_ms=*/200);
  EXPECT_EQ(held.receive, ppOk);
  EXPECT_TRUE(HoldsAnswer(held, "OK"));

  Script silent;
  silent.transmissions = {Transmission::silence()};
  pad_.set_default_script(silent);
  Clear();
  Outcome none;
  Exchange("A1", 0, &none);
  Settle();
  EXPECT_EQ(none.receive, ppNoAnswer);
  EXPECT_LE(none.receive_ms, 200);
  EXPECT_TRUE(Untouched(none));
  // Nothing had arrived, so there was no frame to refuse.
  EXPECT_EQ(pad_.count_received(kNAK), 0u);
}

TEST_F(ProtocolTest, SilenceAtTheFirstByteEndsReceiveWithoutNak) {
  Script silent;
  silent.transmissions = {Transmission::silence()};
  pad_.set_default_script(silent);
  Outcome out;
  Exchange("A1", 400, &out);
  Settle();
  EXPECT_EQ(out.receive, ppNoAnswer);
  // The whole time-out is spent on the first byte; the upper bound leaves no room for five such
  // waits, which would take 2000 ms.
  EXPECT_GE(out.receive_ms, 390);
  EXPECT_LE(out.receive_ms, 1500);
  EXPECT_TRUE(Untouched(out));
  EXPECT_EQ(pad_.count_received(kNAK), 0u);
}

TEST_F(ProtocolTest, PadAtTheRealLineSpeed) {
  // Bytes trickle in 8.33 ms apart, so every byte of the answer is awaited on its own.
  pdvkit_sim::PadOptions paced;
  paced.paced = true;
  // A second pad on port 202 runs beside the fixture's, which is not paced.
  pdvkit_sim::VirtualPinPad slow_pad(paced);
  ASSERT_TRUE(slow_pad.ok()) << slow_pad.error();
  Script script;
  script.answer = std::string(40, 'P');
  slow_pad.set_default_script(script);
  ASSERT_TRUE(slow_pad.start());
  // The port's variable has to name the device before Send needs the line.
  setenv("PDVKIT_COM202", slow_pad.device_path().c_str(), 1);
  VERProtPinPad pinpad(202);
  char command[] = "A1";
  ASSERT_EQ(pinpad.Send(command), ppOk);
  char answer[255];
  uint8_t length = 0;
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(pinpad.Receive(length, answer, 2000), ppOk);
  // 43 characters of answer at 8.33 ms each, then the 500 ms pause.
  EXPECT_GE(MsSince(start), 300 + 490);
  EXPECT_EQ(std::string(answer, length), script.answer);
}

TEST_F(ProtocolTest, AssignmentSharesNeitherPortNorRingBuffer) {
  VERProtPinPad pinpad(kPort);
  setenv("PDVKIT_COM203", "/nonexistent/pdvkit-no-such-tty", 1);
  {
    VERProtPinPad other(203);
    other = pinpad;
    char command[] = "A1";
    EXPECT_EQ(other.Send(command), ppWriteFailed);  // still its own, unopened, port
  }
  // The copy is gone; this pad's line, reader and ring buffer are intact.
  char command[] = "A1";
  EXPECT_EQ(pinpad.Send(command), ppOk);
  char answer[255];
  uint8_t length = 0;
  EXPECT_EQ(pinpad.Receive(length, answer, 2000), ppOk);
  EXPECT_STREQ(answer, "OK");

  // What the pad takes of the other is the framing of its last command: after it, the answer is
  // taken in the other's framing, SI/SO here, though this pad's own command went in STX/ETX.
  Script script;
  script.transmissions = {Transmission::other_framing()};
  pad_.set_default_script(script);
  {
    VERProtPinPad si_pad(203);
    char si_command[] = "12";
    EXPECT_EQ(si_pad.Send(si_command), ppWriteFailed);  // unopened: only its framing is set
    ASSERT_EQ(pinpad.Send(command), ppOk);
    pinpad = si_pad;
  }
  EXPECT_EQ(pinpad.Receive(length, answer, 2000), ppOk);
  EXPECT_STREQ(answer, "OK");
  EXPECT_EQ(pad_.count_received(kNAK), 0u);
  unsetenv("PDVKIT_COM203");
}

TEST_F(ProtocolTest, RefusesANullAnswerBuffer) {
  VERProtPinPad pinpad(kPort);
  char command[] = "A1";
  ASSERT_EQ(pinpad.Send(command), ppOk);
  uint8_t length = kUntouchedLength;
  // The pad has ACKed and answers by default, so the null buffer is what makes this fail, and
  // length keeps its value as after any other failed Receive.
  EXPECT_EQ(pinpad.Receive(length, nullptr, 1000), ppNoAnswer);
  EXPECT_EQ(length, kUntouchedLength);
}

}  // namespace
}  // namespace pinpad_test
