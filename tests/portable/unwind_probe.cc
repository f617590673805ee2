// A library built as the portable one is (the static C++ runtime, its floor kept), whose calls
// throw through the runtime's helpers and catch inside: they return 1 only if the unwinder found
// the frames and the catch ran.
#include <mutex>
#include <new>
#include <string>
#include <vector>

extern "C" __attribute__((visibility("default"))) int probe_length_error_caught() {
  try {
    volatile size_t size = static_cast<size_t>(-1);
    std::vector<char> storage;
    storage.reserve(size);  // larger than max_size(): a length error
    return 0;
  } catch (...) {
    return 1;
  }
}

extern "C" __attribute__((visibility("default"))) int probe_system_error_caught() {
  try {
    std::unique_lock<std::mutex> lock;
    lock.lock();  // no mutex: an operation-not-permitted system error
    return 0;
  } catch (...) {
    return 1;
  }
}

extern "C" __attribute__((visibility("default"))) int probe_bad_alloc_caught() {
  try {
    std::string text(static_cast<size_t>(-1) / 4, 'x');
    return text.empty() ? 0 : 2;
  } catch (const std::bad_alloc &) {
    return 1;
  } catch (...) {
    return 3;
  }
}
