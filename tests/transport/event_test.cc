// Auto-reset events and event arrays.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sys/resource.h>
#endif

#include <gtest/gtest.h>

#include "pdvkit/transport.hpp"
#include "platform/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

// These tests pin down how waits end: on a signal, on a timeout, or at once on a failure. Event is
// checked first, then EventArray, and last the platform calls with raw handles. A successful wait
// consumes one signal, so the order of Set and Wait calls within a test matters. Where threads
// take part, short sleeps give the others time to start waiting, and each thread is joined before
// its event goes away.
long long ms_since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(Event, WaitConsumesTheSignalAndSetsAreNotCounted) {
  Event event;
  EXPECT_EQ(event.Wait(0), 0);
  event.Set();
  event.Set();
  EXPECT_EQ(event.Wait(0), 1);
  EXPECT_EQ(event.Wait(0), 0);  // the second Set was not counted
  event.Set();
  event.Reset();
  EXPECT_EQ(event.Wait(0), 0);
}

TEST(Event, WaitTimesOutAfterAboutTheTime) {
  Event event;
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(event.Wait(200), 0);
  const long long elapsed = ms_since(start);
  // The bounds are loose on purpose: ms_since drops fractions of a millisecond and a timer may end
  // slightly early, while a loaded machine may wake the thread late.
  EXPECT_GE(elapsed, 190);
  EXPECT_LT(elapsed, 2000);
}

TEST(Event, SetFromAnotherThreadEndsAnUnlimitedWait) {
  Event event;
  std::thread setter([&event] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    event.Set();
  });
  // 0xFFFFFFFF means no time limit, so only the setter's Set can end this wait; a lost signal
  // would hang the test instead of failing it.
  EXPECT_EQ(event.Wait(0xFFFFFFFFu), 1);
  setter.join();
}

TEST(Event, EachSetReleasesOneOfSeveralWaiters) {
  Event event;
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  waiters.reserve(3);
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      if (event.Wait(3000) == 1) released.fetch_add(1);
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let them all wait
  event.Set();
  // The pause between Sets is needed because sets are not counted: a second Set before a waiter
  // took the first would merge with it, and one waiter would run into its 3000 ms limit.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(released.load(), 1);
  event.Set();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(released.load(), 2);
  event.Set();
  for (std::thread &waiter : waiters) waiter.join();
  EXPECT_EQ(released.load(), 3);
}

TEST(Event, CopyAssignmentSharesTheEventAndReleasesItOnce) {
  Event source;
  {
    Event copy;
    // From here both objects refer to one event, so a Set through either is consumed by a Wait
    // through the other.
    copy = source;
    copy.Set();
    EXPECT_EQ(source.Wait(0), 1);
    source.Set();
    EXPECT_EQ(copy.Wait(0), 1);
  }  // the copy's destruction leaves the source's event alone
  source.Set();
  EXPECT_EQ(source.Wait(0), 1);
}

#ifdef __linux__
// The voluntary context switches of the calling thread so far: each sleep in the kernel, however
// short, is one.
long voluntary_switches() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

// A wait of 0 on something not signalled only looks: it never sleeps, so a run of them makes no
// voluntary context switch (a timed wait would make one each, for the timer slack).
TEST(Event, AWaitOfZeroThatFindsNothingDoesNotSleep) {
  Event event;
  RingBuffer ring(16, 0);
  EventArray events(4);
  // The three types report "nothing found" differently (0 or 0x102), so each case wraps its own
  // check and the loop below can treat them alike.
  const struct {
    const char *what;
    std::function<bool()> wait_finds_nothing;
  } cases[] = {
      {"Event", [&event] { return event.Wait(0) == 0; }},
      {"RingBuffer", [&ring] { return ring.Wait(0) == 0; }},
      {"EventArray", [&events] { return events.Wait(0) == 0x102u; }},
  };
  // With 400 waits the limit is 40 switches; a wait that slept every time would make about 400, so
  // stray switches cannot blur the result.
  constexpr int kWaits = 400;
  for (const auto &c : cases) {
    int found_nothing = 0;
    const long before = voluntary_switches();
    for (int i = 0; i < kWaits; ++i) found_nothing += c.wait_finds_nothing() ? 1 : 0;
    const long switches = voluntary_switches() - before;
    EXPECT_EQ(found_nothing, kWaits) << c.what;
    // A few switches may come from elsewhere (the scheduler, a page fault that waits on I/O).
    EXPECT_LT(switches, kWaits / 10) << c.what;
  }
  // And it still takes a signal that is there.
  event.Set();
  EXPECT_EQ(event.Wait(0), 1);
}
#endif

// An event whose creation failed: its handle is null.
class FailedEvent : public Event {
 public:
  // The base class has already created a real event, so it is destroyed before the handle is
  // cleared; otherwise it would leak.
  FailedEvent() {
    pdvkit::platform::destroy_event(hEvent);
    hEvent = nullptr;
  }
};

TEST(Event, AFailedEventReturnsAtOnce) {
  FailedEvent event;
  event.Set();
  event.Reset();
  const Clock::time_point start = Clock::now();
  // A failed wait returns 0, the same as a timeout, so only the elapsed time shows that the 5000
  // ms were not waited out.
  EXPECT_EQ(event.Wait(5000), 0);
  EXPECT_LT(ms_since(start), 1000);
}

// EventArray::Wait returns the index of the signalled event, or one of these two values; both lie
// far above any index a table can have.
constexpr uint32_t kTimeout = 0x102;
constexpr uint32_t kFailed = 0xFFFFFFFFu;

TEST(EventArray, ReportsTheLowestSignalledIndexAndConsumesOnlyThatOne) {
  EventArray events(8);
  // The higher index is set first, so getting 2 before 5 shows that the choice goes by index and
  // not by the order of the Sets.
  events.Set(5);
  events.Set(2);
  EXPECT_EQ(events.Wait(0), 2u);
  EXPECT_EQ(events.Wait(0), 5u);
  EXPECT_EQ(events.Wait(0), kTimeout);
}

TEST(EventArray, ResetClearsEveryEventAndOutOfRangeSetIsIgnored) {
  EventArray events(4);
  events.Set(0);
  events.Set(3);
  events.Set(4);    // beyond the table
  events.Set(255);  // beyond the table
  events.Reset();
  EXPECT_EQ(events.Wait(0), kTimeout);
}

TEST(EventArray, SetFromAnotherThreadEndsTheWait) {
  EventArray events(3);
  std::thread setter([&events] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    events.Set(1);
  });
  EXPECT_EQ(events.Wait(0xFFFFFFFFu), 1u);
  setter.join();
}

TEST(EventArray, WaitTimesOutAfterAboutTheTime) {
  EventArray events(2);
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(events.Wait(150), kTimeout);
  const long long elapsed = ms_since(start);
  EXPECT_GE(elapsed, 140);
  EXPECT_LT(elapsed, 2000);
}

// The limits are tested on both sides: 64 events still time out normally and 65 fail, as does an
// empty table. Reset is called for every count, so it has to cope with the tables that cannot be
// waited on.
TEST(EventArray, TheWaitCannotBeMadeOnNoneOrMoreThan64Events) {
  const struct {
    uint8_t count;
    uint32_t expected;
  } cases[] = {{0, kFailed}, {1, kTimeout}, {64, kTimeout}, {65, kFailed}, {255, kFailed}};
  for (const auto &c : cases) {
    EventArray events(c.count);
    events.Reset();
    // The cast makes the count print as a number; a uint8_t would be streamed as a character.
    EXPECT_EQ(events.Wait(0), c.expected) << "count " << int(c.count);
  }
}

TEST(EventArray, CopyAssignmentSharesTheTableAndReleasesItOnce) {
  EventArray source(3);
  {
    EventArray copy(5);
    // The copy had five events of its own and now shares the source's three, so index 2 is the
    // last valid one.
    copy = source;
    copy.Set(2);
    EXPECT_EQ(source.Wait(0), 2u);
  }
  source.Set(1);
  EXPECT_EQ(source.Wait(0), 1u);
}

TEST(PlatformEvents, AnyWaitFailsOnANullElement) {
  namespace platform = pdvkit::platform;
  platform::EventHandle table[3] = {platform::create_auto_reset_event(nullptr), nullptr,
                                    platform::create_auto_reset_event(nullptr)};
  platform::set_event(table[0]);
  // The first element is already signalled, yet the null in the middle fails the whole call, and
  // the signal must survive that failure.
  EXPECT_EQ(platform::wait_for_any_event(3, table, 0), platform::kWaitFailed);
  EXPECT_EQ(platform::wait_for_event(table[0], 0), platform::kWaitObject0);  // not consumed
  platform::destroy_event(table[0]);
  platform::destroy_event(table[2]);
}

TEST(PlatformEvents, OneSetWakesOneOfASingleAndAMultipleWaiter) {
  namespace platform = pdvkit::platform;
  platform::EventHandle event = platform::create_auto_reset_event(nullptr);
  std::atomic<int> released{0};
  std::thread single([&] {
    if (platform::wait_for_event(event, 600) == platform::kWaitObject0) released.fetch_add(1);
  });
  std::thread multiple([&] {
    if (platform::wait_for_any_event(1, &event, 600) == platform::kWaitObject0)
      released.fetch_add(1);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  platform::set_event(event);
  // The loser returns only when its 600 ms run out, so both joins must come before the count is
  // final and the handle can be destroyed.
  single.join();
  multiple.join();
  EXPECT_EQ(released.load(), 1);
  platform::destroy_event(event);
}

}  // namespace
