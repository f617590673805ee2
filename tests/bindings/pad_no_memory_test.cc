// An open that finds no memory for its pad: null, nothing thrown, and the reason and message of
// an open that failed for want of resources, naming the device it was for. The program replaces
// the nothrow operator new, so that the next such allocation fails when a test asks.
#include <stdint.h>

#include <atomic>
#include <cstddef>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "pdvkit/pad_handle.h"
#include "pdvkit/pinpad.h"

namespace {

std::atomic<bool> g_fail_next_nothrow_new{false};

}  // namespace

void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  if (g_fail_next_nothrow_new.exchange(false)) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

namespace {

std::string OpenMessage() {
  char message[PDVKIT_OPEN_MESSAGE_MAX];
  pdvkit_open_error(message, sizeof message);
  return message;
}

TEST(PadNoMemory, EachOpenReportsItsDevice) {
  struct Case {
    const char *label;
    bool (*open)();      // true when it returned a pad
    const char *device;  // as the message names it
  };
  const Case cases[] = {
      {"pdvkit_pad_open_device",
       [] { return pdvkit_pad_open_device("/dev/pdvkit-none") != nullptr; }, "/dev/pdvkit-none"},
      {"VerifoneOpen", [] { return VerifoneOpen(7) != nullptr; }, "COM7"},
      {"pdvkit_pad_open", [] { return pdvkit_pad_open(9) != nullptr; }, "COM9"},
      {"VerifoneOpen on a port's low 8 bits", [] { return VerifoneOpen(256 + 5) != nullptr; },
       "COM5"},
  };
  for (const Case &c : cases) {
    g_fail_next_nothrow_new = true;
    EXPECT_FALSE(c.open()) << c.label;
    EXPECT_FALSE(g_fail_next_nothrow_new) << c.label << ": made no pad by nothrow new";
    EXPECT_EQ(pdvkit_open_error(nullptr, 0), PDVKIT_OPEN_NO_RESOURCES) << c.label;
    EXPECT_EQ(pdvkit_open_system_error(), 0) << c.label;
    const std::string message = OpenMessage();
    EXPECT_EQ(message.rfind(std::string("cannot open ") + c.device, 0), 0u) << message;
    EXPECT_NE(message.find("no memory for the pad"), std::string::npos) << message;
  }
  // The flat functions have no current pad: nothing is sent.
  uint8_t length = 9;
  char answer[PDVKIT_PP_ANSWER_MAX + 1];
  EXPECT_EQ(VerifoneComando("A1", answer, 0, &length), PDVKIT_PP_WRITE_FAILED);
  EXPECT_EQ(length, 0);
  VerifoneClose();
}

}  // namespace
