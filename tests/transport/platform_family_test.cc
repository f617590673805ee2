// The platform-family test that chooses the reader loop.
#include <gtest/gtest.h>

#include "pdvkit/host.h"
#include "platform/platform.h"

namespace {

namespace platform = pdvkit::platform;

TEST(IsNT, FollowsBit31OfTheVersionWord) {
  static uint32_t version = 0;
  platform::set_version_source_for_testing([] { return version; });
  const struct {
    uint32_t word;
    int expected;
  } cases[] = {{0, 1},           {0x0A280105u, 1}, {0x7FFFFFFFu, 1},
               {0x80000000u, 0}, {0xC0000A04u, 0}, {0xFFFFFFFFu, 0}};
  for (const auto &c : cases) {
    version = c.word;
    EXPECT_EQ(IsNT(), c.expected) << std::hex << c.word;
  }
  platform::set_version_source_for_testing(nullptr);
}

// Linux reports the NT family, and so does Wine, like every Windows since NT.
TEST(IsNT, ThisSystemReportsTheNtFamily) {
  EXPECT_EQ(IsNT(), 1);
}

}  // namespace
