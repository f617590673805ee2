// Pads behind a device server: the tests' own scripted server on 127.0.0.1, raw and RFC 2217,
// through the handles that every host uses.
#include <stdio.h>
#include <stdlib.h>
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
#include "pdvkit/pinpad.h"

namespace network_test {
namespace {

using Clock = std::chrono::steady_clock;

struct PadCloser {
  void operator()(pdvkit_pad *pad) const { pdvkit_pad_close(pad); }
};
using PadHandle = std::unique_ptr<pdvkit_pad, PadCloser>;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string OpenMessage() {
  char message[PDVKIT_OPEN_MESSAGE_MAX];
  pdvkit_open_error(message, sizeof message);
  return message;
}

// Sends `command` and returns the status, the answer in `*answer`.
uint16_t Command(pdvkit_pad *pad, const char *command, std::string *answer) {
  char text[PDVKIT_PP_ANSWER_MAX + 1] = "";
  uint8_t length = 0;
  const uint16_t status = pdvkit_pad_command(pad, command, text, 2000, &length);
  answer->assign(text, length);
  return status;
}

ServerScript Raw() {
  ServerScript script;
  script.telnet = false;
  return script;
}

TEST(NetworkDevice, Rfc2217SendsThePadsLineSettings) {
  ScriptedServer server{ServerScript()};
  PadHandle pad(pdvkit_pad_open_device(server.url().c_str()));
  ASSERT_NE(pad, nullptr) << OpenMessage();
  // 1200 baud, 7 data bits, even parity, one stop bit, no flow control.
  const std::vector<std::pair<uint8_t, uint32_t>> expected = {
      {1, 1200}, {2, 7}, {3, 3}, {4, 1}, {5, 1}};
  std::vector<std::pair<uint8_t, uint32_t>> sent;
  for (const ComCommand &c : server.commands()) {
    if (c.command >= 1 && c.command <= 5) sent.emplace_back(c.command, c.value);
  }
  EXPECT_EQ(sent, expected);
  // Binary both ways, SUPPRESS-GO-AHEAD and the COM port option were offered.
  const std::vector<Bytes> offered = server.option_commands();
  for (const Bytes &wanted :
       std::vector<Bytes>{{251, 0}, {253, 0}, {251, 3}, {253, 3}, {251, 44}}) {
    EXPECT_NE(std::find(offered.begin(), offered.end(), wanted), offered.end())
        << "not offered: " << int(wanted[0]) << " " << int(wanted[1]);
  }
  std::string answer;
  EXPECT_EQ(Command(pad.get(), "A1", &answer), PDVKIT_PP_OK);
  EXPECT_EQ(answer, "OK");
}

// Each command's purge reaches the server's queues, and the command's packet waits for the
// server's answer to it, so that the packet carries the acknowledgement of that answer.
TEST(NetworkDevice, Rfc2217PurgesBeforeEachCommandAndAwaitsTheAnswer) {
  ServerScript script;
  script.purge_answer_delay_ms = 60;
  ScriptedServer server{script};
  PadHandle pad(pdvkit_pad_open_device(server.url().c_str()));
  ASSERT_NE(pad, nullptr) << OpenMessage();
  std::string answer;
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(Command(pad.get(), "A1", &answer), PDVKIT_PP_OK);
  }
  size_t purges = 0;
  for (const ComCommand &c : server.commands()) {
    if (c.command == 12) {
      EXPECT_EQ(c.value, 3u) << "both queues";
      ++purges;
    }
  }
  EXPECT_EQ(purges, 2u);
  EXPECT_EQ(server.packets_after_purge_answer(), (std::vector<bool>{true, true}));
}

// Check characters that Telnet would change outside binary mode (CR becomes CR NUL) or that it
// escapes (0xFF is IAC), and a 0xFF inside the answer, reach the protocol as the pad sent them.
TEST(NetworkDevice, AnswersWithBytesTelnetWouldChange) {
  struct Case {
    const char *name;
    std::string answer;
  };
  const Case cases[] = {
      {"check character 0x0D", "AO"},     // 'A' ^ 'O' ^ ETX = 0x0D
      {"check character 0xFF", "A\xBD"},  // 'A' ^ 0xBD ^ ETX = 0xFF
      {"0xFF in the text",
       "\xFF"
       "A"},                             // and its check character 0xBD
      {"CR NUL in the text", "A\r\0B"},  // a NUL after CR stays
  };
  for (const bool telnet : {true, false}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.name) + (telnet ? " (RFC 2217)" : " (raw)"));
      ServerScript script = telnet ? ServerScript() : Raw();
      script.answer = c.answer;
      ScriptedServer server{script};
      PadHandle pad(pdvkit_pad_open_device(server.url().c_str()));
      ASSERT_NE(pad, nullptr) << OpenMessage();
      std::string answer;
      EXPECT_EQ(Command(pad.get(), "A1", &answer), PDVKIT_PP_OK);
      EXPECT_EQ(answer, c.answer);
      ASSERT_EQ(server.packets().size(), 1u);
    }
  }
}

TEST(NetworkDevice, RefusalsFailTheOpenWithSettingsRefused) {
  struct Case {
    const char *name;
    ServerScript script;
    const char *said;
  };
  ServerScript no_binary;
  no_binary.refuse_binary = true;
  ServerScript no_com_port;
  no_com_port.refuse_com_port = true;
  ServerScript other_baud;
  other_baud.baud_answer = 9600;
  ServerScript no_settings_answer;
  no_settings_answer.answers_settings = false;
  const Case cases[] = {
      {"binary mode refused", no_binary, "binary mode"},
      {"COM port option refused", no_com_port, "COM port option"},
      {"another baud rate answered", other_baud, "1200 baud, 7E1 refused"},
      {"settings never answered", no_settings_answer, "1200 baud, 7E1 refused"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server{c.script};
    const Clock::time_point start = Clock::now();
    PadHandle pad(pdvkit_pad_open_device(server.url().c_str()));
    EXPECT_EQ(pad, nullptr);
    EXPECT_EQ(pdvkit_open_error(nullptr, 0), PDVKIT_OPEN_SETTINGS_REFUSED);
    EXPECT_NE(OpenMessage().find(c.said), std::string::npos) << OpenMessage();
    EXPECT_LT(SecondsSince(start), 4.0);
  }
}

// A server that offers what nobody asked for, repeats itself and sends commands that carry
// nothing: the open goes through, ECHO and the unknown options are refused.
TEST(NetworkDevice, OddNegotiationIsAnsweredAndOutlived) {
  ServerScript script;
  script.first_bytes = {
      255, 251, 1,                                          // WILL ECHO
      255, 253, 1,                                          // DO ECHO
      255, 253, 24,                                         // DO TERMINAL-TYPE
      255, 251, 99,                                         // WILL 99
      255, 252, 77,                                         // WONT 77: already off, no answer
      255, 241, 255, 249,                                   // NOP, GA
      255, 250, 99,  1,   2,  3,  255, 255, 4,   255, 240,  // a subnegotiation of option 99
      255, 250, 44,  200, 1,  2,  3,   4,   5,   6,   7,   8, 9,   10,  11,
      12,  13,  14,  15,  16, 17, 18,  255, 240, 255, 253, 0, 255, 253, 0,  // DO BINARY twice
      255, 240,  // SE with no subnegotiation
  };
  ScriptedServer server{script};
  PadHandle pad(pdvkit_pad_open_device(server.url().c_str()));
  ASSERT_NE(pad, nullptr) << OpenMessage();
  std::string answer;
  EXPECT_EQ(Command(pad.get(), "A1", &answer), PDVKIT_PP_OK);
  EXPECT_EQ(answer, "OK");
  const std::vector<Bytes> replies = server.option_commands();
  const auto count = [&](const Bytes &command) {
    return std::count(replies.begin(), replies.end(), command);
  };
  EXPECT_EQ(count({254, 1}), 1) << "DONT ECHO";
  EXPECT_EQ(count({252, 1}), 1) << "WONT ECHO";
  EXPECT_EQ(count({252, 24}), 1) << "WONT TERMINAL-TYPE";
  EXPECT_EQ(count({254, 99}), 1) << "DONT 99";
  EXPECT_EQ(count({254, 77}) + count({252, 77}), 0) << "an answer to WONT 77";
  EXPECT_EQ(count({251, 0}), 1) << "WILL BINARY once";
  // What the negotiation carried before the command never reached the protocol.
  ASSERT_EQ(server.packets().size(), 1u);
}

TEST(NetworkDevice, ServerThatNeverNegotiatesEndsTheOpenWithinItsBound) {
  ServerScript script;
  script.negotiates = false;
  ScriptedServer server{script};
  const Clock::time_point start = Clock::now();
  PadHandle pad(pdvkit_pad_open_device(server.url().c_str()));
  const double seconds = SecondsSince(start);
  EXPECT_EQ(pad, nullptr);
  EXPECT_EQ(pdvkit_open_error(nullptr, 0), PDVKIT_OPEN_OTHER);
  EXPECT_NE(OpenMessage().find("negotiation"), std::string::npos) << OpenMessage();
  EXPECT_GT(seconds, 2.5);
  EXPECT_LT(seconds, 4.5);
}

// A port that another client holds: the server says so and closes.
TEST(NetworkDevice, ServerThatSaysItIsInUseIsBusy) {
  for (const bool telnet : {true, false}) {
    SCOPED_TRACE(telnet ? "RFC 2217" : "raw");
    ServerScript script = telnet ? ServerScript() : Raw();
    const std::string text = "Port already in use\r\n";
    script.first_bytes.assign(text.begin(), text.end());
    script.close_after_first = true;
    ScriptedServer server{script};
    PadHandle pad(pdvkit_pad_open_device(server.url().c_str()));
    EXPECT_EQ(pad, nullptr);
    EXPECT_EQ(pdvkit_open_error(nullptr, 0), PDVKIT_OPEN_BUSY);
    EXPECT_NE(OpenMessage().find("\"Port already in use\""), std::string::npos) << OpenMessage();
  }
}

// What a server says before it closes reaches the host's message, so a hostile one must not
// reach its terminal: no control character (a screen clear), no byte that is not UTF-8, and no
// more than the message's buffer, however long the text.
TEST(NetworkDevice, AHostileServersWordsAreShownSafely) {
  for (const bool telnet : {true, false}) {
    SCOPED_TRACE(telnet ? "RFC 2217" : "raw");
    ServerScript script = telnet ? ServerScript() : Raw();
    const std::string text = "Port\x1b[2J in\x07 use \xe9\xc3" + std::string(2000, 'x') + "\r\n";
    script.first_bytes.assign(text.begin(), text.end());
    script.close_after_first = true;
    ScriptedServer server{script};
    PadHandle pad(pdvkit_pad_open_device(server.url().c_str()));
    EXPECT_EQ(pad, nullptr);
    EXPECT_EQ(pdvkit_open_error(nullptr, 0), PDVKIT_OPEN_BUSY);
    const std::string message = OpenMessage();
    EXPECT_LT(message.size(), static_cast<size_t>(PDVKIT_OPEN_MESSAGE_MAX));
    EXPECT_NE(message.find("Port?[2J in? use ??xxx"), std::string::npos) << message;
    for (const char c : message) {
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_TRUE(byte >= 0x20 && byte < 0x7f) << "byte " << static_cast<int>(byte);
    }
  }
}

TEST(NetworkDevice, NothingThereIsNotFound) {
  // A label of 64 characters cannot go into a DNS query: the resolver refuses it without asking
  // any server.
  const std::string unresolvable = "tcp://" + std::string(64, 'a') + ".test:4000";
  const std::string refused = "rfc2217://127.0.0.1:" + std::to_string(unused_port());
  struct Case {
    std::string name;
    int system_error;
    const char *said;
  };
  const Case cases[] = {
      {unresolvable, 0, "does not resolve (EAI_NONAME)"},
      {refused, ECONNREFUSED, "(ECONNREFUSED): nothing listens on port"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PadHandle pad(pdvkit_pad_open_device(c.name.c_str()));
    EXPECT_EQ(pad, nullptr);
    EXPECT_EQ(pdvkit_open_error(nullptr, 0), PDVKIT_OPEN_NOT_FOUND);
    EXPECT_EQ(pdvkit_open_system_error(), c.system_error);
    EXPECT_NE(OpenMessage().find(c.said), std::string::npos) << OpenMessage();
  }
}

TEST(NetworkDevice, ConnectThatIsNeverAnsweredTimesOutIn3s) {
  UnansweredPort port;
  ASSERT_TRUE(port.ok());
  const std::string name = "tcp://127.0.0.1:" + std::to_string(port.port());
  const Clock::time_point start = Clock::now();
  PadHandle pad(pdvkit_pad_open_device(name.c_str()));
  const double seconds = SecondsSince(start);
  EXPECT_EQ(pad, nullptr);
  EXPECT_EQ(pdvkit_open_error(nullptr, 0), PDVKIT_OPEN_OTHER);
  EXPECT_EQ(pdvkit_open_system_error(), ETIMEDOUT);
  EXPECT_GT(seconds, 2.5);
  EXPECT_LT(seconds, 4.5);
}

TEST(NetworkDevice, MalformedNamesAreBadArguments) {
  for (const char *name : {"tcp://", "tcp://:4000", "socket://127.0.0.1", "rfc2217://[::1:4000",
                           "tcp://127.0.0.1:0", "tcp://127.0.0.1:65536", "tcp://a b:1"}) {
    SCOPED_TRACE(name);
    PadHandle pad(pdvkit_pad_open_device(name));
    EXPECT_EQ(pad, nullptr);
    EXPECT_EQ(pdvkit_open_error(nullptr, 0), PDVKIT_OPEN_BAD_ARGUMENT);
  }
}

// A reset in the middle of an answer: the device has gone, and the next command connects again.
TEST(NetworkDevice, ResetMidAnswerIsADepartureAndTheNextCommandReconnects) {
  for (const bool telnet : {true, false}) {
    SCOPED_TRACE(telnet ? "RFC 2217" : "raw");
    ServerScript script = telnet ? ServerScript() : Raw();
    script.reset_mid_answer = true;
    ScriptedServer server{script};
    PadHandle pad(pdvkit_pad_open_device(server.url().c_str()));
    ASSERT_NE(pad, nullptr) << OpenMessage();
    std::string answer;
    const Clock::time_point start = Clock::now();
    EXPECT_NE(Command(pad.get(), "A1", &answer), PDVKIT_PP_OK);
    EXPECT_LT(SecondsSince(start), 1.9) << "the departure ends the wait for the answer";
    EXPECT_EQ(Command(pad.get(), "A1", &answer), PDVKIT_PP_OK) << OpenMessage();
    EXPECT_EQ(answer, "OK");
    EXPECT_EQ(server.connections(), 2);
  }
}

// A server that ends the connection between two commands: the reader sees it go, and the next
// command connects again before it writes anything.
TEST(NetworkDevice, ConnectionClosedBetweenCommandsReconnectsAtTheNext) {
  for (const bool telnet : {true, false}) {
    SCOPED_TRACE(telnet ? "RFC 2217" : "raw");
    ServerScript script = telnet ? ServerScript() : Raw();
    script.close_after_answer = true;
    ScriptedServer server{script};
    PadHandle pad(pdvkit_pad_open_device(server.url().c_str()));
    ASSERT_NE(pad, nullptr) << OpenMessage();
    for (int round = 1; round <= 3; ++round) {
      std::string answer;
      EXPECT_EQ(Command(pad.get(), "A1", &answer), PDVKIT_PP_OK) << "round " << round;
      usleep(400 * 1000);  // the server closes meanwhile
    }
    EXPECT_EQ(server.connections(), 3);
    EXPECT_EQ(server.packets().size(), 3u) << "a packet went to a closed connection";
  }
}

// A reconnection that waits for a server that does not answer is ended by a cancel of the
// command, well before its 3 s; the pad connects again at the next command.
TEST(NetworkDevice, CancelEndsTheWaitOfAReconnection) {
  ServerScript script;
  script.close_after_answer = true;
  ScriptedServer server{script};
  UnansweredPort unanswered;
  ASSERT_TRUE(unanswered.ok());
  setenv("PDVKIT_COM78", server.url().c_str(), 1);
  PadHandle pad(pdvkit_pad_open(78));
  ASSERT_NE(pad, nullptr) << OpenMessage();
  std::string answer;
  ASSERT_EQ(Command(pad.get(), "A1", &answer), PDVKIT_PP_OK);
  usleep(400 * 1000);  // the server closes meanwhile
  const std::string nowhere = "tcp://127.0.0.1:" + std::to_string(unanswered.port());
  setenv("PDVKIT_COM78", nowhere.c_str(), 1);
  std::thread canceller([&] {
    usleep(300 * 1000);
    pdvkit_pad_cancel(pad.get());
  });
  const Clock::time_point start = Clock::now();
  const uint16_t status = Command(pad.get(), "A1", &answer);
  const double seconds = SecondsSince(start);
  canceller.join();
  EXPECT_EQ(status, PDVKIT_PP_CANCELLED);
  EXPECT_GT(seconds, 0.25);
  EXPECT_LT(seconds, 1.5);
  EXPECT_EQ(pdvkit_open_error(nullptr, 0), PDVKIT_OPEN_OTHER);
  EXPECT_NE(OpenMessage().find("cancelled"), std::string::npos) << OpenMessage();

  setenv("PDVKIT_COM78", server.url().c_str(), 1);
  EXPECT_EQ(Command(pad.get(), "A1", &answer), PDVKIT_PP_OK) << OpenMessage();
  unsetenv("PDVKIT_COM78");
}

// PDVKIT_COM<n> names a network pad for hosts that know only a port number, and the trace labels
// the pad with that name and shows the line's bytes, not the Telnet stream.
TEST(NetworkDevice, PortVariableNamesANetworkPadTracedByItsUrl) {
  ServerScript script;
  script.answer = "A\xBD";  // its check character is 0xFF, doubled on the stream
  ScriptedServer server{script};
  setenv("PDVKIT_COM77", server.url().c_str(), 1);
  char folder[] = "/tmp/pdvkit-net-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string trace = std::string(folder) + "/trace.txt";
  ASSERT_EQ(0, pdvkit_trace_to(trace.c_str()));
  {
    PadHandle pad(pdvkit_pad_open(77));
    ASSERT_NE(pad, nullptr) << OpenMessage();
    std::string answer;
    EXPECT_EQ(Command(pad.get(), "A1", &answer), PDVKIT_PP_OK);
  }
  pdvkit_trace_to(nullptr);
  unsetenv("PDVKIT_COM77");
  std::ifstream in(trace);
  std::stringstream text;
  text << in.rdbuf();
  const std::string lines = text.str();
  EXPECT_NE(lines.find("COM77 = " + server.url()), std::string::npos) << lines;
  EXPECT_NE(lines.find("pad > host  02 41 bd 03 ff "), std::string::npos) << lines;
  EXPECT_EQ(lines.find("ff ff"), std::string::npos) << lines;
  unlink(trace.c_str());
  rmdir(folder);
}

}  // namespace
}  // namespace network_test
