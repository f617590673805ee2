// Auto-reset events and arrays of them over the platform's events.
#include <new>

#include "pdvkit/transport.hpp"
#include "platform/platform.h"

namespace platform = pdvkit::platform;

namespace {

// Destroys the `count` events of a table and the table itself; a null table holds none.
void destroy_events(void **events, uint8_t count) {
  if (events == nullptr) return;
  for (uint8_t i = 0; i < count; ++i) {
    // An entry is null when the platform could not create that event, so the table may have gaps.
    if (events[i] != nullptr) platform::destroy_event(events[i]);
  }
  delete[] events;
}

}  // namespace

Event::Event() : Event(nullptr) {}

Event::Event(const char *name) : hEvent(platform::create_auto_reset_event(name)), ownsEvent(1) {}

Event::~Event() {
  if (hEvent != nullptr && ownsEvent != 0) platform::destroy_event(hEvent);
  hEvent = nullptr;
}

// The copy borrows the handle: it first destroys an event it owned, then shares the one in `other`
// without owning it. Whichever object owns that event must outlive every use of this copy.
Event &Event::operator=(const Event &other) {
  if (this == &other) return *this;
  if (hEvent != nullptr && ownsEvent != 0) platform::destroy_event(hEvent);
  hEvent = other.hEvent;
  ownsEvent = 0;
  return *this;
}

void Event::Set() {
  platform::set_event(hEvent);
}

void Event::Reset() {
  platform::reset_event(hEvent);
}

// Returns 1 only when the event was signalled; a time-out and a failed wait both give 0.
int Event::Wait(uint32_t milliseconds) {
  if (hEvent == nullptr) return 0;
  return platform::wait_for_event(hEvent, milliseconds) == platform::kWaitObject0 ? 1 : 0;
}

// In the body a plain `count` is the parameter, so the member has to be reached through
// `this->count`.
EventArray::EventArray(uint8_t count) : current(0), count(count), events(nullptr), ownsEvents(1) {
  events = new (std::nothrow) void *[count];
  if (events == nullptr) {
    // No table: the array holds no events, and Wait fails.
    this->count = 0;
    return;
  }
  // The member `current` is the loop index and ends equal to the count: for 3 events it is left at
  // 3.
  for (current = 0; current < this->count; ++current) {
    events[current] = platform::create_auto_reset_event(nullptr);
  }
}

EventArray::~EventArray() {
  if (ownsEvents != 0) destroy_events(events, count);
  events = nullptr;
}

// Shares the table of `other` rather than duplicating its events, so a Set through either array
// wakes a waiter on the other. The owning array must outlive this one's use of the table.
EventArray &EventArray::operator=(const EventArray &other) {
  if (this == &other) return *this;
  if (ownsEvents != 0) destroy_events(events, count);
  current = other.current;
  count = other.count;
  events = other.events;
  ownsEvents = 0;
  return *this;
}

void EventArray::Set(uint8_t index) {
  if (events == nullptr || index >= count) return;
  platform::set_event(events[index]);
}

void EventArray::Reset() {
  if (events == nullptr) return;
  for (current = 0; current < count; ++current) platform::reset_event(events[current]);
}

// Passes on the platform's wait code unchanged, unlike Event::Wait, which reduces it to 1 or 0.
uint32_t EventArray::Wait(uint32_t milliseconds) {
  if (events == nullptr) return platform::kWaitFailed;
  return platform::wait_for_any_event(count, events, milliseconds);
}
