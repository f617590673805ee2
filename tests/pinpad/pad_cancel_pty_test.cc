// A cancel of a command that waits for the virtual pad's answer on a pseudo-terminal: from another
// thread, from a signal handler, through a handle and through the flat functions; what the trace
// says; and cancels racing VerifoneClose.
#include <pthread.h>
#include <signal.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "pad_fixture.h"
#include "pdvkit/pad_handle.h"
#include "pdvkit/pinpad.h"
#include "trace/trace_files.h"

namespace pinpad_test {
namespace {

// The wait ends within 20 ms of the cancel; the rest is for a loaded machine's scheduling.
constexpr double kCancelBoundMs = 20 + 480;

struct Result {
  uint16_t status = 0;
  std::string answer;
  double ms_after_cancel = 0;
};

class PadCancelPtyTest : public PadTest {
 protected:
  // Runs `exchange` (A1 with a 60 s wait for an answer that never comes) on a thread of its own,
  // and `cancel` 200 ms after the pad has the packet.
  template <typename Exchange, typename Cancel>
  Result CancelWhileWaiting(Exchange exchange, Cancel cancel) {
    pad_.set_script("A1", NoAnswer());
    Clear();
    Result result;
    std::atomic<bool> done{false};
    Clock::time_point ended_at;
    std::thread command([&] {
      char answer[PDVKIT_PP_ANSWER_MAX + 1] = "untouched";
      result.status = exchange(answer);
      ended_at = Clock::now();
      result.answer = answer;
      done.store(true);
    });
    EXPECT_TRUE(pad_.wait_for_received(5, std::chrono::seconds(3)));  // STX A 1 ETX LRC
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(done.load()) << "the command ended before the cancel";
    const Clock::time_point cancelled_at = Clock::now();
    cancel(command);
    command.join();
    result.ms_after_cancel =
        std::chrono::duration<double, std::milli>(ended_at - cancelled_at).count();
    Settle();
    EXPECT_EQ(0u, pad_.count_received(kACK)) << "an ACK after the cancel";
    EXPECT_EQ(0u, pad_.count_received(kNAK)) << "a NAK after the cancel";
    pad_.set_script("A1", Script());
    return result;
  }
};

TEST_F(PadCancelPtyTest, ACancelFromAnotherThreadEndsTheWaitOfAHandle) {
  PadHandle pad(pdvkit_pad_open(kPort));
  ASSERT_NE(nullptr, pad);
  uint8_t length = 0;
  const Result result = CancelWhileWaiting(
      [&](char *answer) { return pdvkit_pad_command(pad.get(), "A1", answer, 60000, &length); },
      [&](std::thread &) { pdvkit_pad_cancel(pad.get()); });
  EXPECT_EQ(PDVKIT_PP_CANCELLED, result.status);
  EXPECT_EQ("untouched", result.answer);
  EXPECT_LT(result.ms_after_cancel, kCancelBoundMs);

  char answer[PDVKIT_PP_ANSWER_MAX + 1] = "";
  EXPECT_EQ(PDVKIT_PP_OK, pdvkit_pad_command(pad.get(), "A1", answer, 2000, &length));
  EXPECT_STREQ("OK", answer);
  // A cancel when no command runs is not kept for the next one.
  pdvkit_pad_cancel(pad.get());
  EXPECT_EQ(PDVKIT_PP_OK, pdvkit_pad_command(pad.get(), "A1", answer, 2000, &length));
}

std::atomic<int> handler_calls{0};
void CancelCurrentOnSignal(int) {
  pdvkit_cancel_current();
  handler_calls.fetch_add(1);
}

// The flat functions' pad, cancelled from a signal handler that runs on the command's own thread,
// and then from another thread; the trace ends each exchange with ppCancelled.
TEST_F(PadCancelPtyTest, ACancelFromASignalHandlerEndsVerifoneComando) {
  const std::string trace = pdvkit_test::TestTraceFile("pad_cancel_");
  ASSERT_EQ(0, pdvkit_trace_to(trace.c_str()));
  ASSERT_NE(nullptr, VerifoneOpen(kPort));
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = CancelCurrentOnSignal;
  struct sigaction previous;
  ASSERT_EQ(0, sigaction(SIGUSR1, &action, &previous));

  uint8_t length = 0;
  auto comando = [&](char *answer) { return VerifoneComando("A1", answer, 60000, &length); };
  const Result by_signal = CancelWhileWaiting(
      comando, [](std::thread &command) { pthread_kill(command.native_handle(), SIGUSR1); });
  EXPECT_EQ(1, handler_calls.load());
  EXPECT_EQ(PDVKIT_PP_CANCELLED, by_signal.status);
  EXPECT_LT(by_signal.ms_after_cancel, kCancelBoundMs);
  const Result by_thread =
      CancelWhileWaiting(comando, [](std::thread &) { pdvkit_cancel_current(); });
  EXPECT_EQ(PDVKIT_PP_CANCELLED, by_thread.status);
  EXPECT_LT(by_thread.ms_after_cancel, kCancelBoundMs);

  char answer[PDVKIT_PP_ANSWER_MAX + 1] = "";
  EXPECT_EQ(PDVKIT_PP_OK, VerifoneComando("A1", answer, 2000, &length));
  EXPECT_STREQ("OK", answer);
  VerifoneClose();
  sigaction(SIGUSR1, &previous, nullptr);
  pdvkit_trace_to(nullptr);

  const std::string text = pdvkit_test::ReadFile(trace);
  size_t cancelled = 0;
  for (size_t at = text.find("end  ppCancelled  "); at != std::string::npos;
       at = text.find("end  ppCancelled  ", at + 1)) {
    ++cancelled;
  }
  EXPECT_EQ(2u, cancelled) << text;
  EXPECT_NE(std::string::npos, text.find("end  ppOk  ")) << text;
  remove(trace.c_str());
}

// pdvkit_cancel_current may run at any time, VerifoneClose included: a thread that cancels
// without pause while the pad is opened, used and closed again and again. TSan watches the pad's
// lifetime.
TEST_F(PadCancelPtyTest, CancelsRacingVerifoneClose) {
  std::atomic<bool> stop{false};
  std::atomic<long> cancels{0};
  std::thread canceller([&] {
    while (!stop.load()) {
      pdvkit_cancel_current();
      cancels.fetch_add(1);
    }
  });
  // The close that frees the pad under a cancel is rare: many rounds give TSan its chance.
  for (int round = 0; round < 300; ++round) {
    ASSERT_NE(nullptr, VerifoneOpen(kPort));
    char answer[PDVKIT_PP_ANSWER_MAX + 1] = "";
    uint8_t length = 0;
    const uint16_t status = VerifoneComando("A1", answer, 2000, &length);
    EXPECT_TRUE(status == PDVKIT_PP_OK || status == PDVKIT_PP_CANCELLED) << status;
    VerifoneClose();
  }
  stop.store(true);
  canceller.join();
  EXPECT_GT(cancels.load(), 0);
}

}  // namespace
}  // namespace pinpad_test
