// A pad found again behind the name it was opened with: a symbolic link to a virtual pad's
// pseudo-terminal, re-pointed to a new virtual pad once the first is unplugged, as a udev rule's
// link follows a USB adapter; a pad opened while its device was missing; PDVKIT_REOPEN=0.
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "pad_fixture.h"
#include "pdvkit/pad_handle.h"
#include "pdvkit/pinpad.h"
#include "trace/trace_files.h"

namespace pinpad_test {
namespace {

constexpr int kLinkedPort = 202;

class PadReopenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/pdvkit_reopen_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    folder_ = folder;
    link_ = folder_ + "/pad";
    setenv(("PDVKIT_COM" + std::to_string(kLinkedPort)).c_str(), link_.c_str(), 1);
    unsetenv("PDVKIT_REOPEN");
  }
  void TearDown() override {
    unlink(link_.c_str());
    unlink((link_ + ".new").c_str());
    rmdir(folder_.c_str());
    unsetenv("PDVKIT_REOPEN");
  }

  // A new virtual pad, running, behind the link (which is replaced at once, as udev does).
  void PlugIn() {
    pad_.reset(new pdvkit_sim::VirtualPinPad());
    ASSERT_TRUE(pad_->ok()) << pad_->error();
    ASSERT_TRUE(pad_->start());
    const std::string fresh = link_ + ".new";
    unlink(fresh.c_str());
    ASSERT_EQ(0, symlink(pad_->device_path().c_str(), fresh.c_str()));
    ASSERT_EQ(0, rename(fresh.c_str(), link_.c_str()));
  }
  // The pad is unplugged, and its pseudo-terminal goes with it.
  void Unplug() {
    pad_->unplug();
    pad_.reset();
  }

  std::string folder_;
  std::string link_;
  std::unique_ptr<pdvkit_sim::VirtualPinPad> pad_;
};

// True while a descriptor of this process refers to the device `path`, there or not.
bool Held(const std::string &path) {
  DIR *fds = opendir("/proc/self/fd");
  if (fds == nullptr) return false;
  bool held = false;
  while (dirent *entry = readdir(fds)) {
    char target[256];
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    // A pty's node goes once its pad side is closed; the link then names it as deleted.
    const std::string name(target, n > 0 ? static_cast<size_t>(n) : 0);
    if (name == path || name == path + " (deleted)") held = true;
  }
  closedir(fds);
  return held;
}

// Whether `path` is still held once the pad's reader has had `ms` to see its device go.
bool HeldAfter(const std::string &path, int ms) {
  const auto give_up = Clock::now() + std::chrono::milliseconds(ms);
  while (Held(path) && Clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return Held(path);
}

uint16_t HandleCommand(pdvkit_pad *pad, std::string *answer) {
  char text[PDVKIT_PP_ANSWER_MAX + 1] = "";
  uint8_t length = 0;
  const uint16_t status = pdvkit_pad_command(pad, "A1", text, 2000, &length);
  *answer = text;
  return status;
}

uint16_t FlatCommand(std::string *answer) {
  char text[PDVKIT_PP_ANSWER_MAX + 1] = "";
  uint8_t length = 0;
  const uint16_t status = VerifoneComando("A1", text, 2000, &length);
  *answer = text;
  return status;
}

TEST_F(PadReopenTest, AHandleFindsThePadAgainBehindItsLink) {
  const std::string trace = pdvkit_test::TestTraceFile("pad_reopen_");
  ASSERT_EQ(0, pdvkit_trace_to(trace.c_str()));
  PlugIn();
  PadHandle pad(pdvkit_pad_open_device(link_.c_str()));
  ASSERT_NE(nullptr, pad);
  std::string answer;
  EXPECT_EQ(PDVKIT_PP_OK, HandleCommand(pad.get(), &answer));
  Unplug();
  // Gone, and nothing behind the name yet: the command fails, twice, and says why.
  EXPECT_EQ(PDVKIT_PP_WRITE_FAILED, HandleCommand(pad.get(), &answer));
  EXPECT_EQ(PDVKIT_PP_WRITE_FAILED, HandleCommand(pad.get(), &answer));
  EXPECT_EQ(PDVKIT_OPEN_NOT_FOUND, pdvkit_open_error(nullptr, 0));
  PlugIn();
  EXPECT_EQ(PDVKIT_PP_OK, HandleCommand(pad.get(), &answer));
  EXPECT_EQ("OK", answer);
  EXPECT_EQ(1u, pad_->packets_received().size());
  pad.reset();
  pdvkit_trace_to(nullptr);

  // One open line for each open, one failed-open line for the two failed reopens.
  const std::string text = pdvkit_test::ReadFile(trace);
  auto count = [&](const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(2u, count("open  ok  ")) << text;
  EXPECT_EQ(1u, count("open  NOT_FOUND  ")) << text;
  EXPECT_EQ(2u, count("end  ppOk  ")) << text;
  remove(trace.c_str());
}

// Once the device has gone the pad lets it go at once, with no command, so that a returning
// adapter can have its old name; with PDVKIT_REOPEN=0 it is held until the pad is closed.
TEST_F(PadReopenTest, AGoneDeviceIsLetGo) {
  for (const bool reopen : {true, false}) {
    SCOPED_TRACE(reopen ? "reopen" : "PDVKIT_REOPEN=0");
    if (!reopen) setenv("PDVKIT_REOPEN", "0", 1);
    PlugIn();
    const std::string device = pad_->device_path();
    PadHandle pad(pdvkit_pad_open_device(link_.c_str()));
    ASSERT_NE(nullptr, pad);
    ASSERT_TRUE(Held(device));
    Unplug();
    EXPECT_EQ(!reopen, HeldAfter(device, 2000));
    std::string answer;
    EXPECT_NE(PDVKIT_PP_OK, HandleCommand(pad.get(), &answer));
  }
}

TEST_F(PadReopenTest, TheFlatFunctionsFindThePadAgain) {
  PlugIn();
  const std::string device = pad_->device_path();
  ASSERT_NE(nullptr, VerifoneOpen(kLinkedPort));
  std::string answer;
  EXPECT_EQ(PDVKIT_PP_OK, FlatCommand(&answer));
  Unplug();
  // A reseated cable takes longer than the reader takes to see the device go; on a loaded
  // machine a new pad plugged in at once could come before that.
  ASSERT_FALSE(HeldAfter(device, 2000));
  PlugIn();
  EXPECT_EQ(PDVKIT_PP_OK, FlatCommand(&answer));
  EXPECT_EQ("OK", answer);
  VerifoneClose();
}

TEST_F(PadReopenTest, APadOpenedWhileItsDeviceWasMissingAnswersOnceItExists) {
  ASSERT_NE(nullptr, VerifoneOpen(kLinkedPort));
  std::string answer;
  EXPECT_EQ(PDVKIT_PP_WRITE_FAILED, FlatCommand(&answer));
  PlugIn();
  EXPECT_EQ(PDVKIT_PP_OK, FlatCommand(&answer));
  EXPECT_EQ("OK", answer);
  VerifoneClose();
}

// A reopen changes the pad's device between two commands while cancels keep coming from another
// thread: TSan watches the device's lifetime.
TEST_F(PadReopenTest, CancelsRacingReopens) {
  std::atomic<bool> stop{false};
  std::thread canceller([&] {
    while (!stop.load()) pdvkit_cancel_current();
  });
  ASSERT_NE(nullptr, VerifoneOpen(kLinkedPort));
  std::string answer;
  for (int round = 0; round < 5; ++round) {
    PlugIn();
    const uint16_t status = FlatCommand(&answer);
    EXPECT_TRUE(status == PDVKIT_PP_OK || status == PDVKIT_PP_CANCELLED) << status;
    Unplug();
    FlatCommand(&answer);
  }
  VerifoneClose();
  stop.store(true);
  canceller.join();
}

TEST_F(PadReopenTest, ReopenZeroKeepsTheOldBehaviour) {
  setenv("PDVKIT_REOPEN", "0", 1);
  PlugIn();
  PadHandle pad(pdvkit_pad_open_device(link_.c_str()));
  ASSERT_NE(nullptr, pad);
  ASSERT_NE(nullptr, VerifoneOpen(kLinkedPort + 1));  // no device: never opened
  std::string answer;
  EXPECT_EQ(PDVKIT_PP_OK, HandleCommand(pad.get(), &answer));
  Unplug();
  PlugIn();
  // The variable is read at the open: changing it later changes nothing.
  unsetenv("PDVKIT_REOPEN");
  EXPECT_NE(PDVKIT_PP_OK, HandleCommand(pad.get(), &answer));
  EXPECT_EQ(0u, pad_->packets_received().size()) << "the new pad was reached";
  setenv(("PDVKIT_COM" + std::to_string(kLinkedPort + 1)).c_str(), link_.c_str(), 1);
  EXPECT_EQ(PDVKIT_PP_WRITE_FAILED, FlatCommand(&answer));
  EXPECT_EQ(0u, pad_->packets_received().size()) << "the new pad was reached";
  VerifoneClose();
}

}  // namespace
}  // namespace pinpad_test
