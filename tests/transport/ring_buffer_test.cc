// The ring buffer: all-or-nothing transfers, wrap-around, the input-available event.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pdvkit/transport.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// Hands the whole vector to one Write and returns its result: 1 when the block was accepted, 0
// when it was refused. An empty vector becomes a zero-length Write.
int write_bytes(RingBuffer &ring, const Bytes &bytes) {
  const uint32_t len = static_cast<uint32_t>(bytes.size());
  return ring.Write(len, bytes.data());
}

// Reads `count` bytes; empty when the Read returned 0.
Bytes read_bytes(RingBuffer &ring, uint32_t count) {
  // The extra byte is a sentinel: with a count of 2 the buffer holds three 0xEE, and the third
  // must survive the Read.
  Bytes out(count + 1, 0xEE);
  const uint32_t len = count;
  if (ring.Read(len, out.data()) != 1) return {};
  EXPECT_EQ(out[count], 0xEE) << "Read wrote past " << count << " bytes";
  out.resize(count);
  return out;
}

// The event is signalled exactly when input is held; looking consumes it, so put it back.
bool signalled(RingBuffer &ring) {
  if (ring.Wait(0) != 1) return false;
  ring.Set();
  return true;
}

TEST(RingBuffer, CapacityFourWrapsAround) {
  RingBuffer ring(4, 0);
  EXPECT_EQ(write_bytes(ring, {10, 11, 12}), 1);
  EXPECT_EQ(ring.GetUsed(), 3u);
  EXPECT_EQ(ring.GetFree(), 1u);
  EXPECT_TRUE(signalled(ring));
  EXPECT_EQ(write_bytes(ring, {20, 21}), 0);
  EXPECT_EQ(ring.GetUsed(), 3u);
  // Moves the start to slot 2, where 12 is left alone. The next block then puts 13 in slot 3 and
  // 14 and 15 in slots 0 and 1.
  EXPECT_EQ(read_bytes(ring, 2), (Bytes{10, 11}));
  EXPECT_EQ(write_bytes(ring, {13, 14, 15}), 1);  // across the end of the storage
  EXPECT_EQ(ring.GetFree(), 0u);
  EXPECT_EQ(read_bytes(ring, 4), (Bytes{12, 13, 14, 15}));
  EXPECT_FALSE(signalled(ring));
}

TEST(RingBuffer, ShortReadTakesNothingAndLeavesTheEventSignalled) {
  RingBuffer ring(8, 0);
  ASSERT_EQ(write_bytes(ring, {1, 2}), 1);
  ASSERT_EQ(ring.Wait(0), 1);  // a consumer took the signal
  // The signal is already taken, so the later check can pass only if this failing Read sets it
  // again.
  EXPECT_TRUE(read_bytes(ring, 3).empty());
  EXPECT_EQ(ring.GetUsed(), 2u);
  EXPECT_TRUE(signalled(ring));  // Read re-signalled: the two bytes stay reachable
  EXPECT_EQ(read_bytes(ring, 2), (Bytes{1, 2}));
}

TEST(RingBuffer, ReadOnEmptyBufferFailsAndLeavesTheEventClear) {
  RingBuffer ring(8, 0);
  // Makes a stale signal, set by hand with nothing held. The failing Read must clear it, or a
  // consumer would wake for no input.
  ring.Set();
  EXPECT_TRUE(read_bytes(ring, 1).empty());
  EXPECT_FALSE(signalled(ring));
}

TEST(RingBuffer, EmptyTransfersSucceedAndMakeTheEventFollowTheContents) {
  RingBuffer ring(8, 0);
  const uint32_t zero = 0;
  // Both halves make the event disagree with the contents, and a zero-length call must put it
  // right: signalled but empty before the Write, clear but holding 7 before the Read.
  ring.Set();
  EXPECT_EQ(ring.Write(zero, nullptr), 1);
  EXPECT_FALSE(signalled(ring));
  ASSERT_EQ(write_bytes(ring, {7}), 1);
  ring.Reset();
  EXPECT_EQ(ring.Read(zero, nullptr), 1);
  EXPECT_TRUE(signalled(ring));
  EXPECT_EQ(ring.GetUsed(), 1u);
}

TEST(RingBuffer, PurgeDiscardsAndLaterBytesComeOutInOrder) {
  RingBuffer ring(4, 0);
  ASSERT_EQ(write_bytes(ring, {1, 2, 3}), 1);
  // Moves the start forward, so Purge meets a shifted position. The four-byte Write afterwards
  // fits only if the whole capacity came back.
  ASSERT_EQ(read_bytes(ring, 1), (Bytes{1}));
  EXPECT_EQ(ring.Purge(), 1);
  EXPECT_EQ(ring.GetUsed(), 0u);
  EXPECT_EQ(ring.GetFree(), ring.GetSize());
  EXPECT_FALSE(signalled(ring));
  ASSERT_EQ(write_bytes(ring, {4, 5, 6, 7}), 1);
  EXPECT_EQ(read_bytes(ring, 4), (Bytes{4, 5, 6, 7}));
}

TEST(RingBuffer, CapacityZeroHoldsNothing) {
  RingBuffer ring(0, 0);
  const uint32_t zero = 0;
  EXPECT_EQ(ring.GetSize(), 0u);
  EXPECT_EQ(ring.GetFree(), 0u);
  EXPECT_EQ(write_bytes(ring, {1}), 0);
  EXPECT_EQ(ring.Write(zero, nullptr), 1);
  EXPECT_EQ(ring.Read(zero, nullptr), 1);
  EXPECT_EQ(ring.Purge(), 1);
}

TEST(RingBuffer, OverwriteDropsTheOldestBytes) {
  const struct {
    uint32_t capacity;
    Bytes first, second, expected;
  } cases[] = {
      {4, {1, 2, 3}, {4, 5}, {2, 3, 4, 5}},
      {4, {1, 2}, {3, 4, 5, 6, 7, 8}, {5, 6, 7, 8}},
      {4, {}, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {0, {}, {1, 2}, {}},
  };
  for (const auto &c : cases) {
    // The second argument 1 turns on overwriting, so a block that does not fit still returns 1.
    // Adding 4 5 to 1 2 3 makes five bytes for four places, so 1 goes; a six-byte block leaves
    // just its last four.
    RingBuffer ring(c.capacity, 1);
    ASSERT_EQ(write_bytes(ring, c.first), 1);
    EXPECT_EQ(write_bytes(ring, c.second), 1) << "capacity " << c.capacity;
    EXPECT_EQ(ring.GetUsed(), c.expected.size()) << "capacity " << c.capacity;
    EXPECT_EQ(read_bytes(ring, static_cast<uint32_t>(c.expected.size())), c.expected)
        << "capacity " << c.capacity << ", second block of " << c.second.size();
  }
}

TEST(RingBuffer, CopyAssignmentCopiesTheContentsIntoItsOwnStorage) {
  RingBuffer source(4, 0);
  ASSERT_EQ(write_bytes(source, {1, 2, 3}), 1);
  ASSERT_EQ(read_bytes(source, 2), (Bytes{1, 2}));
  ASSERT_EQ(write_bytes(source, {4, 5}), 1);  // held bytes 3 4 5, wrapped
  // Into a new buffer, and into one that has been read from: the copy reads from its start.
  for (const size_t read_before : {size_t{0}, size_t{5}}) {
    RingBuffer copy(16, 0);
    // Writes six sevens and reads five, which leaves one old byte and a shifted start. Neither may
    // show after the assignment.
    if (read_before > 0) {
      ASSERT_EQ(write_bytes(copy, Bytes(read_before + 1, 7)), 1);
      ASSERT_EQ(read_bytes(copy, read_before), Bytes(read_before, 7));
    }
    copy = source;
    EXPECT_EQ(copy.GetSize(), 4u);
    EXPECT_TRUE(signalled(copy));
    EXPECT_EQ(read_bytes(copy, 3), (Bytes{3, 4, 5})) << read_before << " read before";
    EXPECT_EQ(write_bytes(copy, {9}), 1);
  }
  EXPECT_EQ(source.GetUsed(), 3u);
  EXPECT_EQ(read_bytes(source, 3), (Bytes{3, 4, 5}));
}

// One writer and one reader through the event, as the reader thread and a consumer do: every
// byte arrives once, in order.
TEST(RingBuffer, ConcurrentWriterAndReaderKeepTheOrder) {
  RingBuffer ring(64, 0);
  constexpr int kTotal = 20000;
  std::thread writer([&ring] {
    for (int i = 0; i < kTotal;) {
      uint8_t block[3] = {uint8_t(i), uint8_t(i + 1), uint8_t(i + 2)};
      // 20000 is 3 * 6666 + 2, so the last block, at i = 19998, has two bytes. A refused block
      // stored nothing, so i stays and the same bytes are tried again.
      const uint32_t len = i + 3 <= kTotal ? 3 : uint32_t(kTotal - i);
      if (ring.Write(len, block) == 1) {
        i += static_cast<int>(len);
      } else {
        std::this_thread::yield();
      }
    }
  });
  int next = 0;
  int mismatches = 0;
  while (next < kTotal) {
    // The result is ignored because a time-out just leads to another attempt. The inner loop
    // drains until Read fails, since one signal may stand for several writes.
    ring.Wait(1000);
    uint8_t byte;
    const uint32_t one = 1;
    while (ring.Read(one, &byte) == 1) {
      mismatches += byte != uint8_t(next);
      ++next;
    }
  }
  writer.join();
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(ring.GetUsed(), 0u);
}

}  // namespace
