// The network names of pads: which names are network names, and what each one says.
#include "platform/network_name.h"

#include <string>

#include <gtest/gtest.h>

namespace pdvkit {
namespace platform {
namespace {

TEST(NetworkName, SchemesMakeANetworkNameWhateverFollows) {
  const struct {
    const char *name;
    bool network;
  } cases[] = {
      {"tcp://127.0.0.1:4000", true},
      {"TCP://h:1", true},
      {"socket://h:1", true},
      {"rfc2217://h:1", true},
      {"Rfc2217://x", true},
      {"tcp://", true},
      {"tcp:/h:1", false},
      {"tcp", false},
      {"/dev/ttyUSB0", false},
      {"./tcp://h:1", false},
      {"udp://h:1", false},
      {"", false},
      {"rfc2217:", false},
      {"COM3", false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(is_network_name(c.name), c.network) << c.name;
  }
  EXPECT_FALSE(is_network_name(nullptr));
}

TEST(NetworkName, ReadsModeHostAndPort) {
  const struct {
    const char *name;
    NetworkMode mode;
    const char *host;
    const char *port;
  } cases[] = {
      {"tcp://127.0.0.1:4000", NetworkMode::kRaw, "127.0.0.1", "4000"},
      {"socket://pad-lane3.loja.example:7001", NetworkMode::kRaw, "pad-lane3.loja.example", "7001"},
      {"rfc2217://[::1]:2217", NetworkMode::kRfc2217, "::1", "2217"},
      {"RFC2217://[fe80::1%eth0]:65535", NetworkMode::kRfc2217, "fe80::1%eth0", "65535"},
      {"tcp://h:00080", NetworkMode::kRaw, "h", "80"},
      {"tcp://under_score:1", NetworkMode::kRaw, "under_score", "1"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    NetworkName parsed{};
    const char *why = nullptr;
    ASSERT_TRUE(parse_network_name(c.name, &parsed, &why)) << why;
    EXPECT_EQ(parsed.mode, c.mode);
    EXPECT_STREQ(parsed.host, c.host);
    EXPECT_STREQ(parsed.port, c.port);
    // The number and the text must name the same port: for "00080" both have to come out as 80.
    EXPECT_EQ(std::to_string(parsed.port_number), c.port);
  }
}

// Each case gives only a fragment of the reason, so the full wording may change as long as the
// fragment stays in it.
TEST(NetworkName, RefusesMalformedNamesSayingWhy) {
  // 256 characters is one more than a host may have; the end of this test checks that 255 still
  // pass.
  const std::string long_host = "tcp://" + std::string(256, 'h') + ":1";
  const struct {
    std::string name;
    const char *why;
  } cases[] = {
      {"udp://h:1", "not a tcp://"},
      {"tcp://", "no host"},
      {"tcp://:4000", "no host"},
      {"tcp://h", "no port"},
      {"tcp://h:", "port is not a number"},
      {"tcp://h:0", "port is not a number"},
      {"tcp://h:65536", "port is not a number"},
      {"tcp://h:99999999999999999999", "port is not a number"},
      {"tcp://h:1/", "port is not a number"},
      {"tcp://h:1 ", "port is not a number"},
      {"tcp://h:+1", "port is not a number"},
      {"tcp://a b:1", "a character"},
      {"tcp://h@x:1", "a character"},
      {"rfc2217://[::1:2217", "closing bracket"},
      {"rfc2217://[::1]2217", "a character"},
      {"rfc2217://[]:1", "no host"},
      {long_host, "more than 255"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    NetworkName parsed{};
    // Starts as an empty string, not null, so that a parser that left it unset would fail the
    // search below instead of building a std::string from null.
    const char *why = "";
    EXPECT_FALSE(parse_network_name(c.name.c_str(), &parsed, &why));
    EXPECT_NE(std::string(why).find(c.why), std::string::npos) << why;
  }
  // The longest host that fits.
  const std::string longest = "tcp://" + std::string(255, 'h') + ":1";
  NetworkName parsed{};
  const char *why = nullptr;
  EXPECT_TRUE(parse_network_name(longest.c_str(), &parsed, &why)) << why;
  EXPECT_EQ(std::string(parsed.host).size(), 255u);
}

}  // namespace
}  // namespace platform
}  // namespace pdvkit
