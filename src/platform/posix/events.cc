// Auto-reset events and the lock, built from mutexes and condition variables.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <vector>

#include "platform/platform.h"

namespace pdvkit {
namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// One thread in wait_for_any_event. Every event of its table notifies it on Set; it then looks for
// the lowest signalled event itself, so a Set that another waiter consumed first costs it only
// another look.
struct MultiWaiter {
  std::mutex mutex;
  std::condition_variable wake;
  bool notified = false;
};

struct AutoResetEvent {
  std::mutex mutex;
  std::condition_variable wake;
  bool signalled = false;
  std::vector<MultiWaiter *> multi_waiters;  // guarded by mutex
};

AutoResetEvent *as_event(EventHandle handle) {
  return static_cast<AutoResetEvent *>(handle);
}

// Consumes the signal of `event` if it is set.
bool try_consume(AutoResetEvent *event) {
  std::lock_guard<std::mutex> hold(event->mutex);
  if (!event->signalled) return false;
  event->signalled = false;
  return true;
}

}  // namespace

EventHandle create_auto_reset_event(const char * /*name*/) {
  // Names would share an event between processes; the library never passes one, so a named
  // event is a private one here.
  return new (std::nothrow) AutoResetEvent;
}

void destroy_event(EventHandle event) {
  delete as_event(event);
}

void set_event(EventHandle handle) {
  AutoResetEvent *event = as_event(handle);
  if (event == nullptr) return;
  std::lock_guard<std::mutex> hold(event->mutex);
  event->signalled = true;
  event->wake.notify_one();
  for (MultiWaiter *waiter : event->multi_waiters) {
    std::lock_guard<std::mutex> hold_waiter(waiter->mutex);
    waiter->notified = true;
    waiter->wake.notify_one();
  }
}

void reset_event(EventHandle handle) {
  AutoResetEvent *event = as_event(handle);
  if (event == nullptr) return;
  std::lock_guard<std::mutex> hold(event->mutex);
  event->signalled = false;
}

uint32_t wait_for_event(EventHandle handle, uint32_t milliseconds) {
  AutoResetEvent *event = as_event(handle);
  if (event == nullptr) return kWaitFailed;
  // A wait of 0 only looks: a timed wait on the condition variable would sleep for the timer
  // slack (about 50 us) even with its deadline already passed.
  if (milliseconds == 0) return try_consume(event) ? kWaitObject0 : kWaitTimeout;
  std::unique_lock<std::mutex> hold(event->mutex);
  auto is_set = [event] { return event->signalled; };
  if (milliseconds == kInfinite) {
    event->wake.wait(hold, is_set);
  } else if (!event->wake.wait_until(hold, Clock::now() + std::chrono::milliseconds(milliseconds),
                                     is_set)) {
    return kWaitTimeout;
  }
  event->signalled = false;
  return kWaitObject0;
}

uint32_t wait_for_any_event(uint32_t count, const EventHandle *events, uint32_t milliseconds) {
  if (count == 0 || count > kMaximumWaitObjects || events == nullptr) return kWaitFailed;
  for (uint32_t i = 0; i < count; ++i) {
    if (events[i] == nullptr) return kWaitFailed;
  }
  // Fast path: something is already signalled.
  for (uint32_t i = 0; i < count; ++i) {
    if (try_consume(as_event(events[i]))) return kWaitObject0 + i;
  }
  if (milliseconds == 0) return kWaitTimeout;

  MultiWaiter waiter;
  // Register before looking again, so that a Set between the look and the sleep is not missed.
  for (uint32_t i = 0; i < count; ++i) {
    AutoResetEvent *event = as_event(events[i]);
    std::lock_guard<std::mutex> hold(event->mutex);
    event->multi_waiters.push_back(&waiter);
  }
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  uint32_t result = kWaitTimeout;
  for (;;) {
    bool found = false;
    for (uint32_t i = 0; i < count && !found; ++i) {
      if (try_consume(as_event(events[i]))) {
        result = kWaitObject0 + i;
        found = true;
      }
    }
    if (found) break;
    std::unique_lock<std::mutex> hold(waiter.mutex);
    auto notified = [&waiter] { return waiter.notified; };
    if (milliseconds == kInfinite) {
      waiter.wake.wait(hold, notified);
    } else if (!waiter.wake.wait_until(hold, deadline, notified)) {
      break;
    }
    waiter.notified = false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    AutoResetEvent *event = as_event(events[i]);
    std::lock_guard<std::mutex> hold(event->mutex);
    auto &list = event->multi_waiters;
    // The same event may appear twice in a table; remove one registration per entry.
    auto it = std::find(list.begin(), list.end(), &waiter);
    if (it != list.end()) list.erase(it);
  }
  return result;
}

LockHandle create_lock() {
  return new (std::nothrow) std::mutex;
}
void destroy_lock(LockHandle lock) {
  delete static_cast<std::mutex *>(lock);
}
void enter_lock(LockHandle lock) {
  static_cast<std::mutex *>(lock)->lock();
}
void leave_lock(LockHandle lock) {
  static_cast<std::mutex *>(lock)->unlock();
}

}  // namespace platform
}  // namespace pdvkit
