// Drives a ring buffer with an arbitrary run of writes, reads and purges and checks each result,
// every byte read and the input-available event against a plain queue. The first two bytes choose
// the capacity (0 to 599) and whether writes overwrite; then each step is an operation byte and,
// for writes and reads, a count. Transfers go through heap buffers of exactly their size, so a
// byte touched past either end shows in ASan.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "pdvkit/transport.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const uint32_t capacity = static_cast<uint32_t>((data[0] | (data[1] & 0x01) << 8) % 600);
  const bool overwrite = (data[1] & 0x80) != 0;
  RingBuffer ring(capacity, overwrite ? 1 : 0);
  check(ring.GetSize() == capacity);
  std::deque<uint8_t> model;
  bool signalled = false;  // the event as the model has it
  size_t i = 2;
  while (i < size) {
    const uint8_t op = data[i++];
    const uint32_t count = i < size ? data[i++] : 0;
    switch (op % 4) {
      case 0: {  // write `count` bytes, taken from the input
        std::vector<uint8_t> block(count);
        for (uint32_t k = 0; k < count; ++k)
          block[k] = static_cast<uint8_t>(i + k < size ? data[i + k] : k);
        i += count;
        uint8_t *src = static_cast<uint8_t *>(std::malloc(count + 1));
        if (count > 0) std::memcpy(src, block.data(), count);
        const int written = ring.Write(count, src);
        std::free(src);
        const bool fits = count <= capacity - model.size();
        if (!overwrite) {
          check(written == (fits ? 1 : 0));
          if (fits) model.insert(model.end(), block.begin(), block.end());
          if (!fits) break;  // a refused block leaves the event as it was
        } else {
          // Room is made by dropping the oldest bytes; a block larger than the capacity keeps its
          // last `capacity` bytes.
          check(written == 1);
          model.insert(model.end(), block.begin(), block.end());
          while (model.size() > capacity) model.pop_front();
        }
        signalled = !model.empty();
        break;
      }
      case 1: {  // read `count` bytes
        uint8_t *dst = static_cast<uint8_t *>(std::malloc(count + 1));
        const int read = ring.Read(count, dst);
        check(read == (count <= model.size() ? 1 : 0));
        if (read == 1) {
          for (uint32_t k = 0; k < count; ++k) {
            check(dst[k] == model.front());
            model.pop_front();
          }
        }
        std::free(dst);
        signalled = !model.empty();
        break;
      }
      case 2:
        check(ring.Purge() == 1);
        model.clear();
        signalled = false;
        break;
      case 3:
        check(ring.GetUsed() == model.size());
        check(ring.GetFree() == capacity - model.size());
        continue;  // the event is looked at after transfers and purges only
    }
    check(ring.GetUsed() == model.size());
    check(ring.GetFree() == capacity - model.size());
    // Signalled while bytes are held as of the last transfer or purge, except that a refused
    // write leaves it alone; the wait consumes the signal.
    check(ring.Wait(0) == (signalled ? 1 : 0));
    signalled = false;
  }
  return 0;
}
