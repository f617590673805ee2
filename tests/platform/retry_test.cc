// The POSIX backend's one EINTR loop: an interrupted call is made again, any other result is the
// caller's.
#include "platform/posix/retry.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using pdvkit::platform::retry_on_eintr;

// A system call stand-in that gives the scripted results in turn, each with its errno.
struct Outcome {
  int result;
  int error;
};

TEST(RetryOnEintr, RetriesOnlyAnInterruptedCall) {
  const struct {
    const char *label;
    std::vector<Outcome> script;
    size_t calls;  // how many of the script are made
    int result;
    int error;
  } cases[] = {
      {"done at once", {{7, 0}}, 1, 7, 0},
      {"interrupted twice, then done", {{-1, EINTR}, {-1, EINTR}, {5, 0}}, 3, 5, 0},
      {"interrupted, then failed", {{-1, EINTR}, {-1, EIO}, {3, 0}}, 2, -1, EIO},
      {"failed, not interrupted", {{-1, EAGAIN}, {3, 0}}, 1, -1, EAGAIN},
      {"a stale EINTR with a result", {{0, EINTR}, {3, 0}}, 1, 0, EINTR},
      {"another negative result", {{-2, EINTR}, {3, 0}}, 1, -2, EINTR},
  };
  for (const auto &c : cases) {
    size_t calls = 0;
    const int result = retry_on_eintr([&] {
      const Outcome &outcome = c.script[calls++];
      errno = outcome.error;
      return outcome.result;
    });
    EXPECT_EQ(calls, c.calls) << c.label;
    EXPECT_EQ(result, c.result) << c.label;
    EXPECT_EQ(errno, c.error) << c.label;
  }
}

void on_signal(int) {}

// A real read on a pipe, interrupted by signals caught without SA_RESTART until at least one of
// them has ended a read; then a byte comes, and the read made again returns it.
TEST(RetryOnEintr, ARealReadOutlivesSignals) {
  struct sigaction action = {};
  action.sa_handler = on_signal;  // no SA_RESTART: the kernel ends the read with EINTR
  sigemptyset(&action.sa_mask);
  struct sigaction previous = {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);

  std::atomic<int> reads{0};
  const pthread_t reader = pthread_self();
  std::thread sender([&] {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (reads.load() < 2 && std::chrono::steady_clock::now() < give_up) {
      pthread_kill(reader, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const char byte = 'x';
    EXPECT_EQ(write(ends[1], &byte, 1), 1);
  });
  char got = 0;
  const ssize_t n = retry_on_eintr([&] {
    reads.fetch_add(1);
    return read(ends[0], &got, 1);
  });
  sender.join();
  EXPECT_EQ(n, 1);
  EXPECT_EQ(got, 'x');
  EXPECT_GE(reads.load(), 2) << "no signal ended a read";
  close(ends[0]);
  close(ends[1]);
  sigaction(SIGUSR1, &previous, nullptr);
}

}  // namespace
