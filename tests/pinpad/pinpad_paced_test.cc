// The pad link against the virtual PIN pad at the real line speed, 8.33 ms a character both
// ways: long commands, a NAK, the rest of a bad frame and a run of stray bytes, an unplugged pad.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pad_fixture.h"
#include "pdvkit/pinpad.h"
#include "pdvkit/pinpad_protocol.hpp"

namespace pinpad_test {
namespace {

// 1200 baud, 10 bits a character.
constexpr double kCharacterMs = 10 * 1000.0 / 1200;

class PacedTest : public PadTest {
 protected:
  PacedTest() : PadTest(Paced()) {}
  static pdvkit_sim::PadOptions Paced() {
    pdvkit_sim::PadOptions options;
    options.paced = true;
    return options;
  }
};

TEST_F(PacedTest, LongestCommandGoesOutOnceAndIsAcknowledgedOnce) {
  pad_.set_default_script(NoAnswer({Reaction::ack()}));
  VERProtPinPad pinpad(kPort);
  std::string command(509, 'C');
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(pinpad.Send(&command[0]), ppOk);
  const double elapsed = MsSince(start);
  Settle();
  EXPECT_EQ(pad_.packets_received().size(), 1u);
  EXPECT_EQ(pad_.sent(), Bytes{kACK});
  // The whole packet crossed the line before its ACK could come back.
  EXPECT_GE(elapsed, 512 * kCharacterMs);
  printf("509-character command at 1200 baud: ACK after %.0f ms, line time %.0f ms\n", elapsed,
         512 * kCharacterMs);
}

TEST_F(PacedTest, CommandNakedOnceGoesOutTwice) {
  pad_.set_default_script(NoAnswer({Reaction::nak(), Reaction::ack()}));
  VERProtPinPad pinpad(kPort);
  std::string command(120, 'C');
  EXPECT_EQ(pinpad.Send(&command[0]), ppOk);
  Settle();
  EXPECT_EQ(pad_.packets_received().size(), 2u);
  EXPECT_EQ(Hex(pad_.sent()), Hex(Bytes{kNAK, kACK}));
}

TEST_F(PacedTest, RunOfStrayBytesCostsOneAttempt) {
  // Six bytes that are neither ACK nor NAK, 8.33 ms apart, in place of the first ACK.
  pad_.set_default_script(NoAnswer({Reaction::stray(0x04, 6), Reaction::ack()}));
  VERProtPinPad pinpad(kPort);
  char command[] = "A1";
  EXPECT_EQ(pinpad.Send(command), ppOk);
  Settle();
  EXPECT_EQ(pad_.packets_received().size(), 2u) << Hex(pad_.packets_received());
}

TEST_F(PacedTest, BadAnswerFrameCostsOneAttempt) {
  struct Case {
    const char *name;
    std::string command;
    Transmission bad;
  } cases[] = {
      {"answer in the other framing", "A1", Transmission::other_framing()},
      {"STX answer to an SI/SO command", "12", Transmission::other_framing()},
      {"wrong check character", "A1", Transmission::bad_check()},
      {"more than 254 bytes without an end character", "A1", Transmission::no_end()},
  };
  for (const Case &c : cases) {
    Script script;
    script.answer = "HELLO THERE";
    script.transmissions = {c.bad, Transmission::good()};
    pad_.set_default_script(script);
    Clear();
    VERProtPinPad pinpad(kPort);
    std::string command = c.command;
    ASSERT_EQ(pinpad.Send(&command[0]), ppOk) << c.name;
    char answer[255];
    uint8_t length = 0;
    EXPECT_EQ(pinpad.Receive(length, answer, 5000), ppOk) << c.name;
    EXPECT_EQ(std::string(answer, length), script.answer) << c.name;
    Settle();
    EXPECT_EQ(pad_.count_received(kNAK), 1u) << c.name << ": host sent " << Hex(pad_.received());
    EXPECT_EQ(pad_.count_received(kACK), 1u) << c.name;
  }
}

TEST_F(PacedTest, UnpluggedPadEndsACommandWithoutTimeLimit) {
  // The pad ACKs, sends half its answer and is unplugged.
  Script script;
  script.transmissions = {Transmission::unplug()};
  pad_.set_default_script(script);
  ASSERT_NE(VerifoneOpen(kPort), nullptr);
  char command[] = "A1";
  char answer[255];
  memset(answer, 'U', sizeof answer);
  uint8_t length = 99;
  auto call = std::async(std::launch::async,
                         [&] { return VerifoneComando(command, answer, 0xFFFFFFFFu, &length); });
  if (call.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    fprintf(stderr, "VerifoneComando did not return after the pad was unplugged\n");
    fflush(stderr);
    _Exit(1);  // the call holds the pad; the program cannot end any other way
  }
  EXPECT_EQ(call.get(), ppNoAnswer);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(answer[0], 'U');
  VerifoneClose();
}

}  // namespace
}  // namespace pinpad_test
