// Threads, sleeping and the version word on POSIX systems.
#include <errno.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>

#include "platform/platform.h"
#include "platform/posix/retry.h"

namespace pdvkit {
namespace platform {
namespace {

// Lives from start_thread to join_thread. The new thread reports its kernel thread id before it
// runs the routine, so the id start_thread hands back names a thread that exists (it is the one
// found under /proc/self/task).
struct ThreadRecord {
  pthread_t thread;
  ThreadRoutine routine;
  void *argument;
  std::mutex mutex;
  std::condition_variable started;
  bool id_known = false;
  uint32_t id = 0;
};

void *thread_main(void *raw) {
  ThreadRecord *record = static_cast<ThreadRecord *>(raw);
  ThreadRoutine routine = record->routine;
  void *argument = record->argument;
  {
    std::lock_guard<std::mutex> hold(record->mutex);
    record->id = static_cast<uint32_t>(syscall(SYS_gettid));
    record->id_known = true;
    record->started.notify_one();
  }
  routine(argument);
  return nullptr;
}

}  // namespace

ThreadHandle start_thread(ThreadRoutine routine, void *argument, uint32_t *thread_id) {
  ThreadRecord *record = new (std::nothrow) ThreadRecord;
  if (record == nullptr) return nullptr;
  record->routine = routine;
  record->argument = argument;
  if (pthread_create(&record->thread, nullptr, thread_main, record) != 0) {
    delete record;
    return nullptr;
  }
  std::unique_lock<std::mutex> hold(record->mutex);
  record->started.wait(hold, [record] { return record->id_known; });
  if (thread_id != nullptr) *thread_id = record->id;
  return record;
}

void join_thread(ThreadHandle thread) {
  ThreadRecord *record = static_cast<ThreadRecord *>(thread);
  if (record == nullptr) return;
  pthread_join(record->thread, nullptr);
  delete record;
}

// The time-critical class is asked for only on the Windows 95/98 family. A real-time scheduling
// class on Linux would let a busy reader starve the machine, so the reader keeps the ordinary
// class; it sleeps in poll and needs no priority to be woken at once.
void set_time_critical_priority(ThreadHandle /*thread*/) {}

void system_sleep_ms(uint32_t milliseconds) {
  timespec left;
  left.tv_sec = static_cast<time_t>(milliseconds / 1000);
  left.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  // An interrupted sleep leaves what remained of it in `left`, which the next one sleeps.
  retry_on_eintr([&] { return nanosleep(&left, &left); });
}

uint64_t monotonic_us() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

// Bit 31 clear: the NT family, whose reader loop waits on the device. The low word carries the
// kernel's major and minor version, laid out as the Windows version word does. The running
// kernel cannot change under a process, so uname is asked once; the local static is built
// thread-safely on the first call.
uint32_t system_version_word() {
  static const uint32_t kWord = [] {
    utsname name;
    if (uname(&name) != 0) return uint32_t{0};
    char *end = nullptr;
    unsigned long major = std::strtoul(name.release, &end, 10);
    unsigned long minor = (end != nullptr && *end == '.') ? std::strtoul(end + 1, nullptr, 10) : 0;
    return static_cast<uint32_t>((major & 0xFF) | ((minor & 0xFF) << 8));
  }();
  return kWord;
}

}  // namespace platform
}  // namespace pdvkit
