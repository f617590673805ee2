// The fixed-capacity byte queue between the reader thread and its consumers.
#include <string.h>

#include <new>

#include "pdvkit/transport.hpp"
#include "platform/platform.h"

namespace platform = pdvkit::platform;

RingBuffer::RingBuffer(uint32_t size, int overwrite)
    : lock(platform::create_lock()),
      storage(nullptr),
      size(size),
      used(0),
      readPos(0),
      overwrite(overwrite) {
  // A capacity of 0 still gets a (empty) block, so that buffer is usable and holds nothing.
  storage = new (std::nothrow) uint8_t[size == 0 ? 1 : size];
  if (lock == nullptr) {
    // Without its lock the buffer cannot be guarded: it is unusable.
    delete[] storage;
    storage = nullptr;
  }
}

RingBuffer::~RingBuffer() {
  if (lock != nullptr) platform::destroy_lock(lock);
  lock = nullptr;
  delete[] storage;
  storage = nullptr;
}

RingBuffer &RingBuffer::operator=(const RingBuffer &other) {
  if (this == &other || lock == nullptr || other.storage == nullptr) return *this;
  uint8_t *copy = new (std::nothrow) uint8_t[other.size == 0 ? 1 : other.size];
  if (copy == nullptr) return *this;

  // The two locks are never held together, so two buffers assigned to each other from two
  // threads cannot deadlock.
  uint32_t other_size;
  uint32_t held;
  int other_overwrite;
  {
    platform::ScopedLock hold(other.lock);
    other_size = other.size;
    held = other.used;
    const uint32_t first = held < other_size - other.readPos ? held : other_size - other.readPos;
    if (held > 0) {
      memcpy(copy, other.storage + other.readPos, first);
      memcpy(copy + first, other.storage, held - first);
    }
    other_overwrite = other.overwrite;
  }

  platform::ScopedLock hold(lock);
  delete[] storage;
  storage = copy;
  size = other_size;
  used = held;
  readPos = 0;
  overwrite = other_overwrite;
  SignalInputAvailable();
  return *this;
}

void RingBuffer::SignalInputAvailable() {
  if (used > 0) {
    Set();
  } else {
    Reset();
  }
}

int RingBuffer::Read(const uint32_t &len, uint8_t *dst) {
  if (storage == nullptr) return 0;
  const uint32_t wanted = len;
  platform::ScopedLock hold(lock);
  if (used < wanted || (wanted > 0 && dst == nullptr)) {
    SignalInputAvailable();
    return 0;
  }
  if (wanted > 0) {
    const uint32_t first = wanted < size - readPos ? wanted : size - readPos;
    memcpy(dst, storage + readPos, first);
    memcpy(dst + first, storage, wanted - first);
    readPos += wanted;
    if (readPos >= size) readPos -= size;
    used -= wanted;
  }
  SignalInputAvailable();
  return 1;
}

int RingBuffer::Write(const uint32_t &len, const uint8_t *src) {
  if (storage == nullptr) return 0;
  uint32_t count = len;
  platform::ScopedLock hold(lock);
  if (count > 0 && src == nullptr) return 0;
  if (size - used < count) {
    if (overwrite == 0) return 0;
    // Make room by dropping the oldest bytes; a block larger than the capacity keeps only its
    // last `size` bytes.
    if (count >= size) {
      src += count - size;
      count = size;
      used = 0;
      readPos = 0;
    } else {
      const uint32_t drop = count - (size - used);
      readPos += drop;
      if (readPos >= size) readPos -= size;
      used -= drop;
    }
  }
  if (count > 0) {
    uint32_t write_pos = readPos + used;
    if (write_pos >= size) write_pos -= size;
    const uint32_t first = count < size - write_pos ? count : size - write_pos;
    memcpy(storage + write_pos, src, first);
    memcpy(storage, src + first, count - first);
    used += count;
  }
  SignalInputAvailable();
  return 1;
}

int RingBuffer::Purge() {
  if (storage == nullptr) return 0;
  platform::ScopedLock hold(lock);
  used = 0;
  SignalInputAvailable();
  return 1;
}

uint32_t RingBuffer::GetFree() {
  if (storage == nullptr) return 0;
  platform::ScopedLock hold(lock);
  return size - used;
}

uint32_t RingBuffer::GetSize() {
  return storage == nullptr ? 0 : size;
}

uint32_t RingBuffer::GetUsed() {
  if (storage == nullptr) return 0;
  platform::ScopedLock hold(lock);
  return used;
}
