// The trace of real exchanges: the flat functions and the pad handles on several virtual pads at
// once, each line whole and under its own port; and a trace file that fails leaves the link as it
// was.
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pdvkit/pad_handle.h"
#include "pdvkit/pinpad.h"
#include "sim/virtual_pinpad.h"

namespace {

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class PadTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = ::testing::TempDir() + "pdvkit_pad_trace_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
    remove(path_.c_str());
    for (int i = 0; i < kPads; ++i) {
      pads_[i].set_default_script(pdvkit_sim::Script{{}, true, "PAD" + std::to_string(i), {}});
      ASSERT_TRUE(pads_[i].ok()) << pads_[i].error();
      ASSERT_TRUE(pads_[i].start());
      setenv(("PDVKIT_COM" + std::to_string(kFirstPort + i)).c_str(),
             pads_[i].device_path().c_str(), 1);
    }
    setenv("PDVKIT_TRACE", path_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("PDVKIT_TRACE");
    remove(path_.c_str());
  }

  static constexpr int kPads = 4;
  static constexpr int kFirstPort = 211;
  pdvkit_sim::VirtualPinPad pads_[kPads];
  std::string path_;
};

TEST_F(PadTraceTest, FlatFunctionsAndHandlesOnFourPadsAtOnce) {
  std::vector<std::thread> threads;
  std::vector<std::string> answers(kPads);
  // Pad 0 through the flat functions, the others through handles, all at the same time.
  threads.emplace_back([&] {
    ASSERT_NE(VerifoneOpen(kFirstPort), nullptr);
    char answer[256] = {0};
    uint8_t length = 0;
    for (int n = 0; n < 2; ++n) {
      EXPECT_EQ(VerifoneComando("A1", answer, 2000, &length), PDVKIT_PP_OK);
    }
    answers[0] = answer;
    VerifoneClose();
  });
  for (int i = 1; i < kPads; ++i) {
    threads.emplace_back([&, i] {
      pdvkit_pad *pad = pdvkit_pad_open(kFirstPort + i);
      ASSERT_NE(pad, nullptr);
      char answer[256] = {0};
      uint8_t length = 0;
      for (int n = 0; n < 2; ++n) {
        EXPECT_EQ(pdvkit_pad_command(pad, "A1", answer, 2000, &length), PDVKIT_PP_OK);
      }
      answers[static_cast<size_t>(i)] = answer;
      pdvkit_pad_close(pad);
    });
  }
  for (std::thread &t : threads) t.join();

  const std::string text = ReadFile(path_);
  const std::regex line_form(
      "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}  pid \\d+  COM(\\d+) = /dev/pts/\\d+  "
      "(host > pad  ([0-9a-f]{2})( [0-9a-f]{2})*  .+|pad > host  ([0-9a-f]{2})( [0-9a-f]{2})*  "
      ".+|end  pp[A-Za-z]+  \\d+ ms|note  card data masked under rule 2)");
  std::istringstream in(text);
  int ends[kPads] = {0};
  int answers_seen[kPads] = {0};
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, line_form)) << line;
    const int pad = std::stoi(m[1]) - kFirstPort;
    ASSERT_TRUE(pad >= 0 && pad < kPads) << line;
    if (line.find("end  ppOk") != std::string::npos) ++ends[pad];
    // Each pad's answer appears under its own port only.
    if (line.find("'PAD") != std::string::npos) {
      EXPECT_NE(line.find("'PAD" + std::to_string(pad) + "'"), std::string::npos) << line;
      ++answers_seen[pad];
    }
  }
  for (int i = 0; i < kPads; ++i) {
    EXPECT_EQ(answers[static_cast<size_t>(i)], "PAD" + std::to_string(i));
    EXPECT_EQ(ends[i], 2) << "pad " << i << "\n" << text;
    EXPECT_EQ(answers_seen[i], 2) << "pad " << i;
  }
}

TEST_F(PadTraceTest, FaultsAndTheirStatusesInTheTrace) {
  pads_[0].set_default_script(pdvkit_sim::Script{{pdvkit_sim::Reaction::nak()}, true, "OK", {}});
  pdvkit_pad *pad = pdvkit_pad_open(kFirstPort);
  ASSERT_NE(pad, nullptr);
  char answer[256] = {0};
  uint8_t length = 0;
  EXPECT_EQ(pdvkit_pad_command(pad, "A1", answer, 2000, &length), PDVKIT_PP_NAK_RECEIVED);
  pdvkit_pad_close(pad);
  const std::string text = ReadFile(path_);
  size_t naks = 0;
  for (size_t at = text.find("pad > host  15  NAK"); at != std::string::npos;
       at = text.find("pad > host  15  NAK", at + 1)) {
    ++naks;
  }
  EXPECT_EQ(naks, 5u) << text;
  EXPECT_NE(text.find("end  ppNakReceived  "), std::string::npos) << text;
}

TEST_F(PadTraceTest, AFailingFileLeavesTheLinkAsItWas) {
  // A folder cannot be appended to.
  setenv("PDVKIT_TRACE", ::testing::TempDir().c_str(), 1);
  pdvkit_pad *pad = pdvkit_pad_open(kFirstPort + 1);
  ASSERT_NE(pad, nullptr);
  char answer[256] = {0};
  uint8_t length = 0;
  EXPECT_EQ(pdvkit_pad_command(pad, "A1", answer, 2000, &length), PDVKIT_PP_OK);
  EXPECT_STREQ(answer, "PAD1");
  pdvkit_pad_close(pad);
}

}  // namespace
