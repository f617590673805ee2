// A virtual PIN pad on its own pseudo-terminal, reachable as COM port kPort through
// PDVKIT_COM<n>, for the tests of this folder.
#ifndef PDVKIT_TESTS_PINPAD_PAD_FIXTURE_H_
#define PDVKIT_TESTS_PINPAD_PAD_FIXTURE_H_

#include <stdlib.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pdvkit/pad_handle.h"
#include "pdvkit/pinpad.h"
#include "sim/virtual_pinpad.h"

namespace pinpad_test {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using pdvkit_sim::kACK;
using pdvkit_sim::kNAK;
using pdvkit_sim::Reaction;
using pdvkit_sim::Script;
using pdvkit_sim::Transmission;

inline std::string Hex(const Bytes &bytes) {
  std::string out;
  for (uint8_t b : bytes) {
    char hex[4];
    snprintf(hex, sizeof hex, "%02X ", b);
    out += hex;
  }
  return out;
}

inline std::string Hex(const std::vector<Bytes> &packets) {
  std::string out;
  for (const Bytes &p : packets) out += "[" + Hex(p) + "] ";
  return out;
}

// A pad handle that closes itself.
struct PadCloser {
  void operator()(pdvkit_pad *pad) const { pdvkit_pad_close(pad); }
};
using PadHandle = std::unique_ptr<pdvkit_pad, PadCloser>;

inline double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The pad reacts to each packet as `reactions` say (the last one repeats) and sends no answer.
inline Script NoAnswer(std::vector<Reaction> reactions = {}) {
  Script script;
  script.reactions = std::move(reactions);
  script.answers = false;
  return script;
}

// An exchange of A1 that fails: what the host is told, and what the pad received.
struct FailedExchange {
  const char *name;
  Script script;
  uint32_t timeout_ms;
  uint16_t status;
  size_t packets;
  size_t naks;
};

// The failures that every way of running an exchange reports alike.
inline std::vector<FailedExchange> FailedExchanges() {
  Script nak_always;
  nak_always.reactions = {Reaction::nak()};
  Script silent;
  silent.reactions = {Reaction::silence()};
  Script bad_check;
  bad_check.transmissions = {Transmission::bad_check()};
  return {
      {"NAK always", nak_always, 2000, PDVKIT_PP_NAK_RECEIVED, 5, 0},
      {"no acknowledgement", silent, 2000, PDVKIT_PP_NO_ANSWER, 5, 0},
      {"answer never begins", NoAnswer(), 300, PDVKIT_PP_NO_ANSWER, 1, 0},
      {"bad check character always", bad_check, 2000, PDVKIT_PP_NO_ANSWER, 1, 5},
  };
}

// The COM port number the tests give the virtual pad (each test program has its own environment).
constexpr int kPort = 201;

class PadTest : public ::testing::Test {
 protected:
  PadTest() = default;
  // The pad runs with `options`, for example at the real line speed.
  explicit PadTest(pdvkit_sim::PadOptions options) : pad_(options) {}

  void SetUp() override {
    ASSERT_TRUE(pad_.ok()) << pad_.error();
    const std::string variable = "PDVKIT_COM" + std::to_string(kPort);
    setenv(variable.c_str(), pad_.device_path().c_str(), 1);
    ASSERT_TRUE(pad_.start());
  }

  // Waits until the line has been quiet for 50 ms, so that what the host wrote last has reached
  // the pad before the test looks at it.
  void Settle() { pad_.wait_for_quiet(std::chrono::milliseconds(50), std::chrono::seconds(3)); }
  // Forgets what the line carried so far, once it has settled.
  void Clear() {
    Settle();
    pad_.clear_events();
  }

  // The time the pad received the n-th byte `byte` from the host outside a packet (0 based).
  Clock::time_point WhenReceived(uint8_t byte, size_t n = 0) {
    size_t seen = 0;
    bool in_packet = false;
    uint8_t end = 0;
    int after_end = -1;
    for (const pdvkit_sim::LineEvent &e : pad_.events()) {
      if (!e.from_host) continue;
      if (after_end == 0) {
        after_end = -1;
        in_packet = false;
        continue;
      }
      if (in_packet) {
        if (e.byte == end) after_end = 0;
        continue;
      }
      if (e.byte == pdvkit_sim::kSTX || e.byte == pdvkit_sim::kSI) {
        in_packet = true;
        end = e.byte == pdvkit_sim::kSTX ? pdvkit_sim::kETX : pdvkit_sim::kSO;
        continue;
      }
      if (e.byte == byte && seen++ == n) return e.when;
    }
    return Clock::time_point();
  }

  pdvkit_sim::VirtualPinPad pad_;
};

}  // namespace pinpad_test

#endif  // PDVKIT_TESTS_PINPAD_PAD_FIXTURE_H_
