// SIGPIPE held off a thread while a write meets a peer that has gone: the host's handler sees
// nothing of it, the thread's mask comes back as it was, and a SIGPIPE that was the host's before
// the hold is still there after it.
#include "platform/posix/pipe_signal.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<int> g_pipe_signals{0};

void CountPipeSignal(int) {
  ++g_pipe_signals;
}

bool Blocked(int signal) {
  sigset_t mask;
  sigemptyset(&mask);
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, signal) == 1;
}

bool Pending(int signal) {
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  return sigismember(&pending, signal) == 1;
}

class PipeSignalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    struct sigaction counting {};
    counting.sa_handler = CountPipeSignal;
    sigemptyset(&counting.sa_mask);
    ASSERT_EQ(sigaction(SIGPIPE, &counting, &previous_), 0);
    g_pipe_signals = 0;
  }
  void TearDown() override { sigaction(SIGPIPE, &previous_, nullptr); }

  // A write to a stream socket whose other end is closed: EPIPE, and SIGPIPE to this thread.
  static int WriteToAGonePeer() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return 0;
    close(ends[1]);
    const char byte = 'x';
    const ssize_t n = write(ends[0], &byte, 1);
    const int error = n < 0 ? errno : 0;
    close(ends[0]);
    return error;
  }

  struct sigaction previous_ {};
};

TEST_F(PipeSignalTest, AWriteToAGonePeerRaisesNothingForTheHost) {
  ASSERT_FALSE(Blocked(SIGPIPE));
  {
    pdvkit::platform::ScopedPipeSignalHold hold;
    EXPECT_TRUE(Blocked(SIGPIPE));
    EXPECT_EQ(WriteToAGonePeer(), EPIPE);
  }
  EXPECT_FALSE(Blocked(SIGPIPE));
  EXPECT_FALSE(Pending(SIGPIPE));
  EXPECT_EQ(g_pipe_signals.load(), 0);
  // The same write outside a hold reaches the handler, so the fixture does raise the signal.
  EXPECT_EQ(WriteToAGonePeer(), EPIPE);
  EXPECT_EQ(g_pipe_signals.load(), 1);
}

TEST_F(PipeSignalTest, ASignalPendingBeforeTheHoldStaysTheHosts) {
  sigset_t pipe_only;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigset_t before;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &pipe_only, &before), 0);
  ASSERT_EQ(pthread_kill(pthread_self(), SIGPIPE), 0);
  ASSERT_TRUE(Pending(SIGPIPE));
  {
    pdvkit::platform::ScopedPipeSignalHold hold;
    EXPECT_EQ(WriteToAGonePeer(), EPIPE);
  }
  EXPECT_TRUE(Blocked(SIGPIPE)) << "the host's own block was lifted";
  EXPECT_TRUE(Pending(SIGPIPE)) << "the host's pending signal was taken";
  EXPECT_EQ(g_pipe_signals.load(), 0);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);  // delivers it now
  EXPECT_EQ(g_pipe_signals.load(), 1);
}

TEST_F(PipeSignalTest, HoldingTwiceAndReleasingTwiceIsOneHold) {
  pdvkit::platform::PipeSignalHold hold{};
  pdvkit::platform::hold_pipe_signal(&hold);
  pdvkit::platform::hold_pipe_signal(&hold);
  EXPECT_EQ(WriteToAGonePeer(), EPIPE);
  pdvkit::platform::release_pipe_signal(&hold);
  EXPECT_FALSE(Blocked(SIGPIPE));
  pdvkit::platform::release_pipe_signal(&hold);
  EXPECT_FALSE(Blocked(SIGPIPE));
  EXPECT_FALSE(Pending(SIGPIPE));
  EXPECT_EQ(g_pipe_signals.load(), 0);
}

}  // namespace
