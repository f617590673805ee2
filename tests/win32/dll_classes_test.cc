// A C++ host built with the same compiler uses the exported classes through the DLL's import
// library: every member it calls is resolved from pdvkit.dll's export table, not from a copy
// linked into the program.
#include <gtest/gtest.h>

#include "pdvkit/pdvkit.hpp"

namespace {

TEST(DllClasses, EventAndEventArray) {
  Event event;
  event.Set();
  event.Set();  // sets are not counted
  EXPECT_EQ(event.Wait(0), 1);
  EXPECT_EQ(event.Wait(0), 0);

  EventArray events(8);
  events.Set(5);
  events.Set(2);
  EXPECT_EQ(events.Wait(0), 2u);
  EXPECT_EQ(events.Wait(0), 5u);
  EXPECT_EQ(events.Wait(0), 0x102u);
}

TEST(DllClasses, RingBufferWrapsAround) {
  RingBuffer ring(4, 0);
  const uint8_t first[] = {10, 11, 12};
  const uint8_t second[] = {13, 14, 15};
  uint32_t three = 3, two = 2, four = 4;
  ASSERT_EQ(ring.Write(three, first), 1);
  EXPECT_EQ(ring.Write(two, second), 0);
  uint8_t out[4] = {};
  ASSERT_EQ(ring.Read(two, out), 1);
  ASSERT_EQ(ring.Write(three, second), 1);
  ASSERT_EQ(ring.Read(four, out), 1);
  EXPECT_EQ(out[0], 12);
  EXPECT_EQ(out[3], 15);
  EXPECT_EQ(ring.GetUsed(), 0u);
  EXPECT_EQ(ring.Wait(0), 0);
}

TEST(DllClasses, PortAndPadWithoutDevice) {
  SerialPort port;
  EXPECT_EQ(port.Open(213, 1200, 7, 2, 0, nullptr, 512, 512), 0);
  port.Close();
  port.Close();

  VERProtPinPad pad(213);
  char command[] = "A1";
  EXPECT_EQ(pad.Send(command), ppWriteFailed);
  char data[] = "abc";
  EXPECT_EQ(static_cast<uint8_t>(LRC(3, data)), 0x60);
  EXPECT_EQ(IsNT(), 1);
}

}  // namespace
