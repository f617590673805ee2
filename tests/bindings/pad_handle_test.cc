// The pad handles end to end against virtual PIN pads: one exchange, the statuses, refused
// arguments, open failures, several pads in parallel threads, and the flat pad beside them.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pdvkit/pad_handle.h"
#include "pdvkit/pinpad.h"
#include "pinpad/pad_fixture.h"

namespace pinpad_test {
namespace {

using pdvkit_sim::VirtualPinPad;

// Overwrites a variable left from before. The setting is process-wide and nothing here unsets it,
// so a later test that reuses the port number must point it again.
void PointPortAt(int port, const std::string &device) {
  const std::string variable = "PDVKIT_COM" + std::to_string(port);
  setenv(variable.c_str(), device.c_str(), 1);
}

// Fills the answer with a known byte before each test, so that a write by a refused or failed
// command shows.
class PadHandleTest : public PadTest {
 protected:
  void SetUp() override {
    PadTest::SetUp();
    memset(answer_, 'U', sizeof answer_);
  }

  // Looks at all 300 bytes, so even a lone terminating zero counts as a change.
  bool AnswerUntouched() const {
    return std::all_of(answer_, answer_ + sizeof answer_, [](char c) { return c == 'U'; });
  }

  char answer_[300];
  // 99 is neither the 2 of an "OK" answer nor the 0 of a failure, so either value must have been
  // written by the call.
  uint8_t length_ = 99;
};

TEST_F(PadHandleTest, FullExchange) {
  PadHandle pad(pdvkit_pad_open(kPort));
  ASSERT_NE(pad, nullptr);
  EXPECT_EQ(pdvkit_pad_command(pad.get(), "A1", answer_, 2000, &length_), PDVKIT_PP_OK);
  EXPECT_EQ(length_, 2);
  EXPECT_STREQ(answer_, "OK");
  // The check character is the XOR of the text and the 0x03 after it, without the leading 0x02:
  // 0x41 ^ 0x31 ^ 0x03 = 0x73. The last 0x06 is the host acknowledging the answer.
  EXPECT_EQ(Hex(pad_.received()), Hex(Bytes{0x02, 0x41, 0x31, 0x03, 0x73, 0x06}));
  // The pad's acknowledgement comes first, then its answer, with 0x4F ^ 0x4B ^ 0x03 = 0x07 as
  // check character.
  EXPECT_EQ(Hex(pad_.sent()), Hex(Bytes{0x06, 0x02, 0x4F, 0x4B, 0x03, 0x07}));
}

TEST_F(PadHandleTest, ZeroTimeOutReadsNoAnswerAndTakesANullAnswer) {
  PadHandle pad(pdvkit_pad_open(kPort));
  ASSERT_NE(pad, nullptr);
  // A null answer is accepted only because the time-out is 0; RefusedArgumentsSendNothing shows it
  // refused with 2000.
  EXPECT_EQ(pdvkit_pad_command(pad.get(), "A1", nullptr, 0, &length_), PDVKIT_PP_OK);
  EXPECT_EQ(length_, 0);
  Settle();
  EXPECT_EQ(pad_.packets_received().size(), 1u);
}

TEST_F(PadHandleTest, CommandAndAnswerInOneBuffer) {
  PadHandle pad(pdvkit_pad_open(kPort));
  ASSERT_NE(pad, nullptr);
  // The answer overwrites the command's own memory, so the packet check below proves that "A1"
  // went out whole, and only once.
  char buffer[255] = "A1";
  EXPECT_EQ(pdvkit_pad_command(pad.get(), buffer, buffer, 2000, &length_), PDVKIT_PP_OK);
  EXPECT_STREQ(buffer, "OK");
  EXPECT_EQ(Hex(pad_.packets_received()),
            Hex(std::vector<Bytes>{Bytes{0x02, 0x41, 0x31, 0x03, 0x73}}));
}

TEST_F(PadHandleTest, FailuresLeaveTheAnswerAndAZeroLength) {
  PadHandle pad(pdvkit_pad_open(kPort));
  ASSERT_NE(pad, nullptr);
  for (const FailedExchange &c : FailedExchanges()) {
    pad_.set_default_script(c.script);
    Clear();
    memset(answer_, 'U', sizeof answer_);
    length_ = 99;
    EXPECT_EQ(pdvkit_pad_command(pad.get(), "A1", answer_, c.timeout_ms, &length_), c.status)
        << c.name;
    Settle();
    EXPECT_EQ(length_, 0) << c.name;
    EXPECT_TRUE(AnswerUntouched()) << c.name;
    EXPECT_EQ(pad_.packets_received().size(), c.packets) << c.name;
    EXPECT_EQ(pad_.count_received(kNAK), c.naks) << c.name;
  }
}

TEST_F(PadHandleTest, RefusedArgumentsSendNothing) {
  PadHandle pad(pdvkit_pad_open(kPort));
  ASSERT_NE(pad, nullptr);
  const std::string too_long(PDVKIT_PP_COMMAND_MAX + 1, 'A');
  const std::string longest(PDVKIT_PP_COMMAND_MAX, 'A');
  struct Case {
    const char *name;
    pdvkit_pad *pad;
    const char *command;
    char *answer;
  };
  const Case cases[] = {
      {"null pad", nullptr, "A1", answer_},
      {"null command", pad.get(), nullptr, answer_},
      {"null answer with a time-out", pad.get(), "A1", nullptr},
      {"a character over the longest", pad.get(), too_long.c_str(), answer_},
  };
  for (const Case &c : cases) {
    length_ = 99;
    EXPECT_EQ(pdvkit_pad_command(c.pad, c.command, c.answer, 2000, &length_),
              PDVKIT_PP_WRITE_FAILED)
        << c.name;
    EXPECT_EQ(length_, 0) << c.name;
  }
  EXPECT_EQ(pdvkit_pad_command(pad.get(), "A1", answer_, 2000, nullptr), PDVKIT_PP_WRITE_FAILED);
  Settle();
  EXPECT_TRUE(pad_.received().empty()) << Hex(pad_.received());
  EXPECT_TRUE(AnswerUntouched());
  // The longest command still goes out.
  EXPECT_EQ(pdvkit_pad_command(pad.get(), longest.c_str(), answer_, 2000, &length_), PDVKIT_PP_OK);
  EXPECT_STREQ(answer_, "OK");
}

TEST_F(PadHandleTest, OpenFailsWithoutADevice) {
  PointPortAt(kPort + 1, "/nonexistent/pdvkit-pad");
  EXPECT_EQ(pdvkit_pad_open(kPort + 1), nullptr);
  PointPortAt(kPort + 1, "/dev/null");  // opens, but is not a terminal
  EXPECT_EQ(pdvkit_pad_open(kPort + 1), nullptr);
  // Outside 0 to 255: refused, not taken modulo 256 (kPort + 256 would be the virtual pad).
  EXPECT_EQ(pdvkit_pad_open(kPort + 256), nullptr);
  // Taken modulo 256, -1 would be port 255.
  EXPECT_EQ(pdvkit_pad_open(-1), nullptr);
}

TEST_F(PadHandleTest, APortHeldByAHandleDoesNotOpenTwice) {
  PadHandle first(pdvkit_pad_open(kPort));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(pdvkit_pad_open(kPort), nullptr);
  // The refused second open must not have disturbed the first handle or its lock on the port.
  EXPECT_EQ(pdvkit_pad_command(first.get(), "A1", answer_, 2000, &length_), PDVKIT_PP_OK);
  first.reset();
  // Closed: the port is free again at once.
  PadHandle again(pdvkit_pad_open(kPort));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(pdvkit_pad_command(again.get(), "A1", answer_, 2000, &length_), PDVKIT_PP_OK);
  pdvkit_pad_close(nullptr);  // does nothing
}

TEST_F(PadHandleTest, TheFlatPadAndAHandleOnTwoPorts) {
  VirtualPinPad other;
  ASSERT_TRUE(other.ok()) << other.error();
  Script script;
  script.answer = "FLAT";
  other.set_default_script(script);
  ASSERT_TRUE(other.start());
  PointPortAt(kPort + 2, other.device_path());

  PadHandle pad(pdvkit_pad_open(kPort));
  ASSERT_NE(pad, nullptr);
  // Not null even when the port fails to open, so it is the exchange below that proves the flat
  // pad is connected.
  ASSERT_NE(VerifoneOpen(kPort + 2), nullptr);
  char flat_answer[255];
  uint8_t flat_length = 0;
  EXPECT_EQ(VerifoneComando("A1", flat_answer, 2000, &flat_length), PDVKIT_PP_OK);
  EXPECT_STREQ(flat_answer, "FLAT");
  VerifoneClose();
  // Closing the current pad leaves the handle alone.
  EXPECT_EQ(pdvkit_pad_command(pad.get(), "A1", answer_, 2000, &length_), PDVKIT_PP_OK);
  EXPECT_STREQ(answer_, "OK");
}

// Four pads, each on its own port and its own thread, three exchanges each. Each answer names its
// pad, so an answer that reached the wrong handle shows; the exchanges of the four overlap in
// time, so no lock of the library's runs them one after another.
TEST(PadHandleParallelTest, FourPadsOnFourThreads) {
  constexpr int kPads = 4;
  constexpr int kExchanges = 3;
  constexpr int kFirstPort = 211;
  std::vector<std::unique_ptr<VirtualPinPad>> pads;
  for (int i = 0; i < kPads; ++i) {
    pads.emplace_back(new VirtualPinPad());
    ASSERT_TRUE(pads.back()->ok()) << pads.back()->error();
    Script script;
    script.answer = "PAD" + std::to_string(i);
    pads.back()->set_default_script(script);
    ASSERT_TRUE(pads.back()->start());
    PointPortAt(kFirstPort + i, pads.back()->device_path());  // before any thread reads it
  }

  struct Result {
    bool opened = false;
    std::vector<uint16_t> statuses;
    std::vector<std::string> answers;
  };
  // Sized before the threads start and never resized; each thread writes only its own element, so
  // no lock is needed.
  std::vector<Result> results(kPads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kPads; ++i) {
    // The index is captured by value because the loop changes it while the threads run.
    threads.emplace_back([i, &results] {
      PadHandle pad(pdvkit_pad_open(kFirstPort + i));
      results[i].opened = pad != nullptr;
      if (!pad) return;
      for (int n = 0; n < kExchanges; ++n) {
        char answer[255] = "";
        uint8_t length = 0;
        const std::string command = "C" + std::to_string(n);
        results[i].statuses.push_back(
            pdvkit_pad_command(pad.get(), command.c_str(), answer, 2000, &length));
        // Built from the reported length, not the terminating zero, so a wrong length fails the
        // comparison too.
        results[i].answers.emplace_back(answer, length);
      }
    });
  }
  // Joined before any ASSERT can return early: destroying a thread that is still joinable ends the
  // program.
  for (std::thread &t : threads) t.join();

  // All four overlap when the last to start does so before the first to end. Starts at 0, 1, 2 and
  // 3 ms with ends near 40 pass, as 3 < 40; run in turn, starts at 0, 40, 80 and 120 fail, as 120
  // is not below 40.
  Clock::time_point latest_start = Clock::time_point::min();
  Clock::time_point earliest_end = Clock::time_point::max();
  for (int i = 0; i < kPads; ++i) {
    // A thread whose open failed left its vectors empty, so this must stop the test before they
    // are indexed.
    ASSERT_TRUE(results[i].opened) << "pad " << i;
    for (int n = 0; n < kExchanges; ++n) {
      EXPECT_EQ(results[i].statuses[n], PDVKIT_PP_OK) << "pad " << i << " exchange " << n;
      EXPECT_EQ(results[i].answers[n], "PAD" + std::to_string(i))
          << "pad " << i << " exchange " << n;
    }
    pads[i]->wait_for_quiet(std::chrono::milliseconds(50), std::chrono::seconds(3));
    const std::vector<Bytes> packets = pads[i]->packets_received();
    // Exactly three also means that no command was sent twice.
    ASSERT_EQ(packets.size(), static_cast<size_t>(kExchanges)) << "pad " << i;
    for (int n = 0; n < kExchanges; ++n) {
      const std::string command = "C" + std::to_string(n);
      // Drops the leading 0x02 and the last two bytes, 0x03 and the check character: 02 43 30 03
      // 70 gives "C0".
      EXPECT_EQ(std::string(packets[n].begin() + 1, packets[n].end() - 2), command) << "pad " << i;
    }
    const std::vector<pdvkit_sim::LineEvent> events = pads[i]->events();
    ASSERT_FALSE(events.empty());
    latest_start = std::max(latest_start, events.front().when);
    earliest_end = std::min(earliest_end, events.back().when);
  }
  EXPECT_LT(latest_start, earliest_end) << "the pads' exchanges did not overlap";
}

TEST(PdvkitVersionTest, IsTheProjectVersion) {
  EXPECT_STREQ(pdvkit_version(), PDVKIT_TEST_PROJECT_VERSION);
  // Compares the pointers, not the characters.
  EXPECT_EQ(pdvkit_version(), pdvkit_version());  // one constant text
}

}  // namespace
}  // namespace pinpad_test
