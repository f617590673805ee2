// Threads, sleeping and the version word.
#include <new>

#include "platform/platform.h"
#include "platform/win32/win32.h"

namespace pdvkit {
namespace platform {
namespace {

// The library's thread routines use the C calling convention; the system calls its start routine
// as WINAPI. The start record carries the routine across and is freed by the new thread.
struct ThreadStart {
  ThreadRoutine routine;
  void *argument;
};

DWORD WINAPI run_thread(LPVOID parameter) {
  ThreadStart start = *static_cast<ThreadStart *>(parameter);
  delete static_cast<ThreadStart *>(parameter);
  return start.routine(start.argument);
}

}  // namespace

ThreadHandle start_thread(ThreadRoutine routine, void *argument, uint32_t *thread_id) {
  ThreadStart *start = new (std::nothrow) ThreadStart{routine, argument};
  if (start == nullptr) return nullptr;
  DWORD id = 0;
  // Default security and stack size, running at once.
  HANDLE thread = ::CreateThread(nullptr, 0, run_thread, start, 0, &id);
  if (thread == nullptr) {
    DWORD error = ::GetLastError();
    delete start;
    ::SetLastError(error);
    return nullptr;
  }
  if (thread_id != nullptr) *thread_id = id;
  return thread;
}

void join_thread(ThreadHandle thread) {
  if (thread == nullptr) return;
  ::WaitForSingleObject(thread, INFINITE);
  ::CloseHandle(thread);
}

void set_time_critical_priority(ThreadHandle thread) {
  ::SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
}

void system_sleep_ms(uint32_t milliseconds) {
  ::Sleep(milliseconds);
}

// The performance counter runs on every Windows since 2000 and does not wrap as GetTickCount does
// after 49 days (GetTickCount64 is missing on XP).
uint64_t monotonic_us() {
  LARGE_INTEGER frequency;
  LARGE_INTEGER count;
  if (!::QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0 ||
      !::QueryPerformanceCounter(&count)) {
    return static_cast<uint64_t>(::GetTickCount()) * 1000u;
  }
  const uint64_t ticks = static_cast<uint64_t>(count.QuadPart);
  const uint64_t hz = static_cast<uint64_t>(frequency.QuadPart);
  return ticks / hz * 1000000u + ticks % hz * 1000000u / hz;
}

uint32_t system_version_word() {
  return ::GetVersion();
}

}  // namespace platform
}  // namespace pdvkit
