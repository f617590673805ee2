// Pads behind a real device server: Debian's ser2net on 127.0.0.1, raw and RFC 2217, in front of
// the virtual PIN pad's pseudo-terminal, which ser2net opens at 9600 baud so that the
// negotiation's 1200 shows. Each mode runs twice: with the pad answering at once, and with the
// pad at the line's real speed, 8.33 ms a character both ways, so that the server passes the
// answer on in pieces as a real line gives it.
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network/ser2net_server.h"
#include "pdvkit/pad_handle.h"
#include "pinpad/pad_fixture.h"

namespace network_test {
namespace {

using pdvkit_sim::Reaction;
using pdvkit_sim::Script;
using pdvkit_sim::Transmission;
using pinpad_test::FailedExchange;
using pinpad_test::FailedExchanges;
using pinpad_test::PadHandle;

#ifndef PDVKIT_SER2NET
#define PDVKIT_SER2NET ""
#endif

std::string OpenMessage() {
  char message[PDVKIT_OPEN_MESSAGE_MAX];
  pdvkit_open_error(message, sizeof message);
  return message;
}

struct Mode {
  bool rfc2217;
  bool paced;  // the virtual pad at 1200 baud
};

pdvkit_sim::PadOptions PadOptionsOf(const Mode &mode) {
  pdvkit_sim::PadOptions options;
  options.paced = mode.paced;
  return options;
}

class Ser2netTest : public ::testing::TestWithParam<Mode> {
 protected:
  Ser2netTest() : pad_(PadOptionsOf(GetParam())) {}

  void SetUp() override {
    if (access(PDVKIT_SER2NET, X_OK) != 0) {
      GTEST_SKIP()
          << "ser2net is not installed (Debian: ser2net; scripts/install-deps installs it)";
    }
    ASSERT_TRUE(pad_.ok()) << pad_.error();
    ASSERT_TRUE(pad_.start());
    server_ = std::make_unique<Ser2net>(PDVKIT_SER2NET, pad_.device_path());
    ASSERT_TRUE(server_->ok()) << "ser2net did not start";
  }

  bool rfc2217() const { return GetParam().rfc2217; }

  uint16_t Exchange(pdvkit_pad *pad, uint32_t timeout_ms, std::string *answer) {
    char text[PDVKIT_PP_ANSWER_MAX + 1] = "";
    uint8_t length = 0;
    const uint16_t status = pdvkit_pad_command(pad, "A1", text, timeout_ms, &length);
    answer->assign(text, length);
    return status;
  }

  void Settle() { pad_.wait_for_quiet(std::chrono::milliseconds(50), std::chrono::seconds(3)); }

  pdvkit_sim::VirtualPinPad pad_;
  std::unique_ptr<Ser2net> server_;
};

TEST_P(Ser2netTest, ExchangesAndTheLineSpeed) {
  PadHandle pad(OpenThroughSer2net(server_->url(rfc2217())));
  ASSERT_NE(pad, nullptr) << OpenMessage();
  // RFC 2217 sets the pad's 1200 baud at the server's device; a raw port leaves the server's own
  // settings alone.
  EXPECT_EQ(pad_.line_baud(), rfc2217() ? 1200u : 9600u);
  std::string answer;
  EXPECT_EQ(Exchange(pad.get(), 2000, &answer), PDVKIT_PP_OK);
  EXPECT_EQ(answer, "OK");
}

// The protocol's cases that make sense over a network, on one connection.
TEST_P(Ser2netTest, ProtocolCasesThroughTheServer) {
  PadHandle pad(OpenThroughSer2net(server_->url(rfc2217())));
  ASSERT_NE(pad, nullptr) << OpenMessage();
  Script nak_twice;
  nak_twice.reactions = {Reaction::nak(), Reaction::nak(), Reaction::ack()};
  Script bad_check_once;
  bad_check_once.transmissions = {Transmission::bad_check(), Transmission::good()};
  Script gap_once;
  gap_once.transmissions = {Transmission::gap(), Transmission::good()};
  Script answer_with_cr;
  answer_with_cr.answer = "AO";  // its check character is CR
  struct Case {
    const char *name;
    Script script;
    uint16_t status;
    const char *answer;
    size_t packets;
    size_t naks;
  };
  std::vector<Case> cases = {
      {"answered", Script(), PDVKIT_PP_OK, "OK", 1, 0},
      {"NAK twice, then ACK", nak_twice, PDVKIT_PP_OK, "OK", 3, 0},
      {"bad check character once", bad_check_once, PDVKIT_PP_OK, "OK", 1, 1},
      {"pause of 700 ms inside the answer", gap_once, PDVKIT_PP_OK, "OK", 1, 1},
      {"check character CR", answer_with_cr, PDVKIT_PP_OK, "AO", 1, 0},
  };
  for (const FailedExchange &failed : FailedExchanges()) {
    cases.push_back({failed.name, failed.script, failed.status, "", failed.packets, failed.naks});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    pad_.set_default_script(c.script);
    Settle();
    pad_.clear_events();
    std::string answer;
    EXPECT_EQ(Exchange(pad.get(), 2000, &answer), c.status);
    EXPECT_EQ(answer, c.answer);
    Settle();
    EXPECT_EQ(pad_.packets_received().size(), c.packets);
    EXPECT_EQ(pad_.count_received(pdvkit_sim::kNAK), c.naks);
  }
}

// The longest command, 509 characters: at the line's speed it takes 4.3 s to reach the pad, and
// over a network no output queue can be asked, so the wait for its ACK must count that line time
// from the write.
TEST_P(Ser2netTest, LongestCommandIsAcknowledged) {
  PadHandle pad(OpenThroughSer2net(server_->url(rfc2217())));
  ASSERT_NE(pad, nullptr) << OpenMessage();
  pad_.set_default_script(pinpad_test::NoAnswer());
  const std::string command(PDVKIT_PP_COMMAND_MAX, 'C');
  char text[PDVKIT_PP_ANSWER_MAX + 1] = "";
  uint8_t length = 0;
  EXPECT_EQ(pdvkit_pad_command(pad.get(), command.c_str(), text, 0, &length), PDVKIT_PP_OK);
  Settle();
  EXPECT_EQ(pad_.packets_received().size(), 1u);
}

// A port that another client holds: ser2net says so and closes.
TEST_P(Ser2netTest, TakenPortIsBusy) {
  PadHandle first(OpenThroughSer2net(server_->url(rfc2217())));
  ASSERT_NE(first, nullptr) << OpenMessage();
  PadHandle second(pdvkit_pad_open_device(server_->url(rfc2217()).c_str()));
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(pdvkit_open_error(nullptr, 0), PDVKIT_OPEN_BUSY);
  EXPECT_NE(OpenMessage().find("\"Port already in use\""), std::string::npos) << OpenMessage();
  std::string answer;
  EXPECT_EQ(Exchange(first.get(), 2000, &answer), PDVKIT_PP_OK) << "the first client keeps it";
}

INSTANTIATE_TEST_SUITE_P(Modes, Ser2netTest,
                         ::testing::Values(Mode{false, false}, Mode{true, false}, Mode{false, true},
                                           Mode{true, true}),
                         [](const ::testing::TestParamInfo<Mode> &info) {
                           return std::string(info.param.rfc2217 ? "Rfc2217" : "Raw") +
                                  (info.param.paced ? "At1200Baud" : "");
                         });

}  // namespace
}  // namespace network_test
