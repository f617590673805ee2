// Auto-reset events and arrays of them over the platform's events.
#include <new>

#include "pdvkit/transport.hpp"
#include "platform/platform.h"

namespace platform = pdvkit::platform;

Event::Event() : Event(nullptr) {}

Event::Event(const char *name) : hEvent(platform::CreateAutoResetEvent(name)), ownsEvent(1) {}

Event::~Event() {
  if (hEvent != nullptr && ownsEvent != 0) platform::DestroyEvent(hEvent);
  hEvent = nullptr;
}

Event &Event::operator=(const Event &other) {
  if (this == &other) return *this;
  if (hEvent != nullptr && ownsEvent != 0) platform::DestroyEvent(hEvent);
  hEvent = other.hEvent;
  ownsEvent = 0;
  return *this;
}

void Event::Set() {
  platform::SetEvent(hEvent);
}

void Event::Reset() {
  platform::ResetEvent(hEvent);
}

int Event::Wait(uint32_t milliseconds) {
  if (hEvent == nullptr) return 0;
  return platform::WaitForEvent(hEvent, milliseconds) == platform::kWaitObject0 ? 1 : 0;
}

EventArray::EventArray(uint8_t count) : current(0), count(count), events(nullptr), ownsEvents(1) {
  events = new (std::nothrow) void *[count];
  if (events == nullptr) {
    // No table: the array holds no events, and Wait fails.
    this->count = 0;
    return;
  }
  for (current = 0; current < this->count; ++current) {
    events[current] = platform::CreateAutoResetEvent(nullptr);
  }
}

EventArray::~EventArray() {
  if (ownsEvents != 0 && events != nullptr) {
    for (current = 0; current < count; ++current) {
      if (events[current] != nullptr) platform::DestroyEvent(events[current]);
    }
    delete[] events;
  }
  events = nullptr;
}

EventArray &EventArray::operator=(const EventArray &other) {
  if (this == &other) return *this;
  if (ownsEvents != 0 && events != nullptr) {
    for (current = 0; current < count; ++current) {
      if (events[current] != nullptr) platform::DestroyEvent(events[current]);
    }
    delete[] events;
  }
  current = other.current;
  count = other.count;
  events = other.events;
  ownsEvents = 0;
  return *this;
}

void EventArray::Set(uint8_t index) {
  if (events == nullptr || index >= count) return;
  platform::SetEvent(events[index]);
}

void EventArray::Reset() {
  if (events == nullptr) return;
  for (current = 0; current < count; ++current) platform::ResetEvent(events[current]);
}

uint32_t EventArray::Wait(uint32_t milliseconds) {
  if (events == nullptr) return platform::kWaitFailed;
  return platform::WaitForAnyEvent(count, events, milliseconds);
}
