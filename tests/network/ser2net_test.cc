// Pads behind a real device server: Debian's ser2net on 127.0.0.1, raw and RFC 2217, in front of
// the virtual PIN pad's pseudo-terminal, which ser2net opens at 9600 baud so that the
// negotiation's 1200 shows.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "network/scripted_server.h"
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
using Clock = std::chrono::steady_clock;

#ifndef PDVKIT_SER2NET
#define PDVKIT_SER2NET ""
#endif

std::string OpenMessage() {
  char message[PDVKIT_OPEN_MESSAGE_MAX];
  pdvkit_open_error(message, sizeof message);
  return message;
}

// Whether something listens on 127.0.0.1:`port`, as /proc/net/tcp lists it: asked without
// connecting, since a connection to ser2net opens its device.
bool listening(uint16_t port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  char wanted[32];
  snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (local == wanted && state == "0A") return true;
  }
  return false;
}

// ser2net with a raw port and an RFC 2217 port in front of `device`, stopped by the destructor.
class Ser2net {
 public:
  explicit Ser2net(const std::string &device) {
    char folder[] = "/tmp/pdvkit-ser2net-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    folder_ = folder;
    raw_port_ = unused_port();
    rfc2217_port_ = unused_port();
    config_ = folder_ + "/ser2net.yaml";
    std::ofstream config(config_);
    config << "connection: &raw\n"
           << "  accepter: tcp,127.0.0.1," << raw_port_ << "\n"
           << "  connector: serialdev," << device << ",9600n81,local\n"
           << "connection: &rfc2217\n"
           << "  accepter: telnet(rfc2217),tcp,127.0.0.1," << rfc2217_port_ << "\n"
           << "  connector: serialdev," << device << ",9600n81,local\n";
    config.close();
    const std::string log = folder_ + "/ser2net.log";
    pid_ = fork();
    if (pid_ == 0) {
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
      }
      // -n: stays in the foreground; -d: no syslog.
      execl(PDVKIT_SER2NET, "ser2net", "-n", "-d", "-c", config_.c_str(), nullptr);
      _exit(127);
    }
    const Clock::time_point give_up = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < give_up && !(listening(raw_port_) && listening(rfc2217_port_))) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ok_ = listening(raw_port_) && listening(rfc2217_port_);
  }

  ~Ser2net() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (!folder_.empty()) {
      unlink(config_.c_str());
      unlink((folder_ + "/ser2net.log").c_str());
      rmdir(folder_.c_str());
    }
  }

  bool ok() const { return ok_; }
  std::string url(bool rfc2217) const {
    return std::string(rfc2217 ? "rfc2217" : "tcp") +
           "://127.0.0.1:" + std::to_string(rfc2217 ? rfc2217_port_ : raw_port_);
  }

 private:
  std::string folder_;
  std::string config_;
  uint16_t raw_port_ = 0;
  uint16_t rfc2217_port_ = 0;
  pid_t pid_ = -1;
  bool ok_ = false;
};

// Opens `url`; ser2net lets its device go a moment after the last client of either port left,
// and answers a new client "Port's device already in use" until then, so BUSY is tried again
// for a while.
pdvkit_pad *OpenThroughSer2net(const std::string &url) {
  const Clock::time_point give_up = Clock::now() + std::chrono::seconds(3);
  for (;;) {
    pdvkit_pad *pad = pdvkit_pad_open_device(url.c_str());
    if (pad != nullptr || pdvkit_open_error(nullptr, 0) != PDVKIT_OPEN_BUSY ||
        Clock::now() > give_up) {
      return pad;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

class Ser2netTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (access(PDVKIT_SER2NET, X_OK) != 0) {
      GTEST_SKIP()
          << "ser2net is not installed (Debian: ser2net; scripts/install-deps installs it)";
    }
    ASSERT_TRUE(pad_.ok()) << pad_.error();
    ASSERT_TRUE(pad_.start());
    server_ = std::make_unique<Ser2net>(pad_.device_path());
    ASSERT_TRUE(server_->ok()) << "ser2net did not start";
  }

  bool rfc2217() const { return GetParam(); }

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

INSTANTIATE_TEST_SUITE_P(Modes, Ser2netTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return info.param ? "Rfc2217" : "Raw";
                         });

}  // namespace
}  // namespace network_test
