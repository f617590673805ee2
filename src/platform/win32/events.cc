// Auto-reset events and the lock, straight on kernel events and critical sections.
#include <new>

#include "platform/platform.h"
#include "platform/win32/win32.h"

namespace pdvkit {
namespace platform {

static_assert(kInfinite == INFINITE, "INFINITE");
static_assert(kWaitObject0 == WAIT_OBJECT_0, "WAIT_OBJECT_0");
static_assert(kWaitTimeout == WAIT_TIMEOUT, "WAIT_TIMEOUT");
static_assert(kWaitFailed == WAIT_FAILED, "WAIT_FAILED");
static_assert(kMaximumWaitObjects == MAXIMUM_WAIT_OBJECTS, "MAXIMUM_WAIT_OBJECTS");
static_assert(sizeof(EventHandle) == sizeof(HANDLE), "an event handle is a HANDLE");

EventHandle create_auto_reset_event(const char *name) {
  // Manual reset FALSE, initially not signalled; a failure gives a null handle.
  return ::CreateEventA(nullptr, FALSE, FALSE, name);
}

void destroy_event(EventHandle event) {
  if (event != nullptr) ::CloseHandle(event);
}

void set_event(EventHandle event) {
  ::SetEvent(event);
}

void reset_event(EventHandle event) {
  ::ResetEvent(event);
}

uint32_t wait_for_event(EventHandle event, uint32_t milliseconds) {
  // With 0 the system only looks and returns at once. The handle is the event itself (hosts may
  // share it, by name or through the class), so no flag of the library's may stand in front of it.
  return ::WaitForSingleObject(event, milliseconds);
}

uint32_t wait_for_any_event(uint32_t count, const EventHandle *events, uint32_t milliseconds) {
  // The system refuses 0 handles, more than MAXIMUM_WAIT_OBJECTS and a null handle with
  // WAIT_FAILED itself; its result is passed through unchanged.
  return ::WaitForMultipleObjects(count, static_cast<const HANDLE *>(events), FALSE, milliseconds);
}

LockHandle create_lock() {
  CRITICAL_SECTION *section = new (std::nothrow) CRITICAL_SECTION;
  if (section != nullptr) ::InitializeCriticalSection(section);
  return section;
}

void destroy_lock(LockHandle lock) {
  if (lock == nullptr) return;
  CRITICAL_SECTION *section = static_cast<CRITICAL_SECTION *>(lock);
  ::DeleteCriticalSection(section);
  delete section;
}

void enter_lock(LockHandle lock) {
  ::EnterCriticalSection(static_cast<CRITICAL_SECTION *>(lock));
}

void leave_lock(LockHandle lock) {
  ::LeaveCriticalSection(static_cast<CRITICAL_SECTION *>(lock));
}

}  // namespace platform
}  // namespace pdvkit
