// The flat pad functions end to end: the library finds the virtual PIN pad through PDVKIT_COM<n>.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "pad_fixture.h"
#include "pdvkit/pinpad.h"
#include "pdvkit/pinpad_protocol.hpp"

namespace pinpad_test {
namespace {

// Runs VerifoneOpen, VerifoneComando and VerifoneClose against a virtual pad and checks the
// status, the length, the answer buffer and the bytes on the line. The three functions share one
// current pad: VerifoneOpen sets it, VerifoneComando talks through it and VerifoneClose drops it,
// so the order of calls decides each result. Every test starts with marked outputs, the buffer
// full of 'U' and the length at 99, so a value the library wrote can be told from one it left
// alone.
class FlatFunctionsTest : public PadTest {
 protected:
  void SetUp() override {
    PadTest::SetUp();
    memset(answer_, 'U', sizeof answer_);
  }
  void TearDown() override { VerifoneClose(); }

  bool AnswerUntouched() const {
    for (char c : answer_) {
      if (c != 'U') return false;
    }
    return true;
  }

  char answer_[300];
  uint8_t length_ = 99;
};

TEST_F(FlatFunctionsTest, FullExchange) {
  ASSERT_NE(VerifoneOpen(kPort), nullptr);
  char command[] = "A1";
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(VerifoneComando(command, answer_, 2000, &length_), ppOk);
  const double elapsed = MsSince(start);
  EXPECT_EQ(length_, 2);
  EXPECT_STREQ(answer_, "OK");
  // The check byte is the XOR of the text and the ETX: 0x41 ^ 0x31 ^ 0x03 = 0x73. The final 0x06
  // is the host's ACK of the answer, whose own check byte is 0x4F ^ 0x4B ^ 0x03 = 0x07.
  EXPECT_EQ(Hex(pad_.received()), Hex(Bytes{0x02, 0x41, 0x31, 0x03, 0x73, 0x06}));
  EXPECT_EQ(Hex(pad_.sent()), Hex(Bytes{0x06, 0x02, 0x4F, 0x4B, 0x03, 0x07}));
  EXPECT_GE(elapsed, 490);  // the pause after the ACK
  EXPECT_LE(elapsed, 3000);
}

TEST_F(FlatFunctionsTest, ZeroTimeOutReadsNoAnswer) {
  ASSERT_NE(VerifoneOpen(kPort), nullptr);
  char command[] = "A1";
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(VerifoneComando(command, answer_, 0, &length_), ppOk);
  EXPECT_LE(MsSince(start), 400);
  EXPECT_EQ(length_, 0);
  EXPECT_TRUE(AnswerUntouched());
  Settle();
  // The host acknowledges an answer it has read, so no ACK here shows that it stopped after
  // sending the command.
  EXPECT_EQ(pad_.count_received(kACK), 0u) << Hex(pad_.received());
}

TEST_F(FlatFunctionsTest, FailuresLeaveTheAnswerAndAZeroLength) {
  for (const FailedExchange &c : FailedExchanges()) {
    pad_.set_default_script(c.script);
    Clear();
    // Both marks are set again for each row, or a row could pass or fail on what the row before it
    // left.
    memset(answer_, 'U', sizeof answer_);
    length_ = 99;
    ASSERT_NE(VerifoneOpen(kPort), nullptr);
    char command[] = "A1";
    EXPECT_EQ(VerifoneComando(command, answer_, c.timeout_ms, &length_), c.status) << c.name;
    Settle();
    EXPECT_EQ(length_, 0) << c.name;
    EXPECT_TRUE(AnswerUntouched()) << c.name;
    EXPECT_EQ(pad_.packets_received().size(), c.packets) << c.name;
    EXPECT_EQ(pad_.count_received(kNAK), c.naks) << c.name;
    // The port has to be free before the next row opens it; a pad still holding it would turn that
    // row's status into ppWriteFailed.
    VerifoneClose();
  }
}

TEST_F(FlatFunctionsTest, OpenCloseOpenOnTheSamePort) {
  for (int round = 0; round < 2; ++round) {
    ASSERT_NE(VerifoneOpen(kPort), nullptr) << "round " << round;
    char command[] = "A1";
    length_ = 99;
    EXPECT_EQ(VerifoneComando(command, answer_, 2000, &length_), ppOk) << "round " << round;
    EXPECT_STREQ(answer_, "OK") << "round " << round;
    VerifoneClose();
  }
  VerifoneClose();  // a second close finds nothing to do
}

TEST_F(FlatFunctionsTest, SecondOpenLeavesTheFirstPadHoldingThePort) {
  VERProtPinPad *first = VerifoneOpen(kPort);
  ASSERT_NE(first, nullptr);
  // This open returns a pad even though the port is taken, and makes it the current one. The
  // failure shows only when a command is sent.
  VERProtPinPad *second = VerifoneOpen(kPort);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second, first);
  char command[] = "A1";
  EXPECT_EQ(VerifoneComando(command, answer_, 2000, &length_), ppWriteFailed);
  EXPECT_EQ(length_, 0);
  Settle();
  EXPECT_TRUE(pad_.received().empty()) << Hex(pad_.received());
  // The first pad still works through the class; the host owns it now.
  EXPECT_EQ(first->Send(command), ppOk);
  // Closes the second pad, which is the current one. The first is no longer reachable through the
  // flat functions, so the test deletes it.
  VerifoneClose();
  delete first;
}

TEST_F(FlatFunctionsTest, OnlyTheLowEightBitsOfThePortNumberCount) {
  // Cut to eight bits, kPort + 256 is kPort again, so the virtual pad answers as usual.
  ASSERT_NE(VerifoneOpen(kPort + 256), nullptr);
  char command[] = "A1";
  EXPECT_EQ(VerifoneComando(command, answer_, 2000, &length_), ppOk);
  EXPECT_EQ(length_, 2);
}

TEST_F(FlatFunctionsTest, NoCurrentPadSendsNothing) {
  VerifoneClose();
  char command[] = "A1";
  EXPECT_EQ(VerifoneComando(command, answer_, 2000, &length_), ppWriteFailed);
  EXPECT_EQ(length_, 0);
  EXPECT_TRUE(AnswerUntouched());

  ASSERT_NE(VerifoneOpen(kPort), nullptr);
  VerifoneClose();
  length_ = 99;
  EXPECT_EQ(VerifoneComando(command, answer_, 2000, &length_), ppWriteFailed);
  EXPECT_EQ(length_, 0);
  EXPECT_TRUE(AnswerUntouched());
  // Bytes sent by mistake need time to reach the pad; checked at once, the list could be empty too
  // early.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(pad_.received().empty()) << Hex(pad_.received());
}

TEST_F(FlatFunctionsTest, NullLengthSendsNothing) {
  ASSERT_NE(VerifoneOpen(kPort), nullptr);
  char command[] = "A1";
  EXPECT_EQ(VerifoneComando(command, answer_, 2000, nullptr), ppWriteFailed);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(pad_.received().empty()) << Hex(pad_.received());
  EXPECT_TRUE(AnswerUntouched());
}

TEST_F(FlatFunctionsTest, MissingDeviceFailsTheWrite) {
  setenv("PDVKIT_COM203", "/nonexistent/pdvkit-no-such-tty", 1);
  // Opening succeeds without a device behind the number; the command is what reports the failure.
  ASSERT_NE(VerifoneOpen(203), nullptr);
  char command[] = "A1";
  EXPECT_EQ(VerifoneComando(command, answer_, 2000, &length_), ppWriteFailed);
  EXPECT_EQ(length_, 0);
  EXPECT_TRUE(AnswerUntouched());
}

}  // namespace
}  // namespace pinpad_test
