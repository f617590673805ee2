// A scriptable serial line behind the platform layer's device contract, for what a pty cannot
// show: short device writes, modem status bits, escape codes, line-setting changes, and the
// reader's waits (including one that fails at once). Standard library only, so it builds for
// every platform.
#ifndef PDVKIT_TESTS_SUPPORT_FAKE_SERIAL_DEVICE_H_
#define PDVKIT_TESTS_SUPPORT_FAKE_SERIAL_DEVICE_H_

#include <stdint.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/platform.h"

namespace pdvkit_test {

// One fake line. While it exists it is what OpenSerialDevice returns (a new device object for
// each open, all acting on this line); its destruction puts the platform's devices back. The
// line outlives the devices, so a test can look at the record after Close.
class FakeLine {
 public:
  FakeLine();
  ~FakeLine();
  FakeLine(const FakeLine &) = delete;
  FakeLine &operator=(const FakeLine &) = delete;

  // ---- Script (call before or while the port is open) ----
  // Open refuses the device (as a missing port).
  void RefuseOpen(bool refuse);
  // The next device writes send at most these counts each (0: the write sends nothing); after
  // the list is used up, writes send everything.
  void LimitWrites(std::vector<uint32_t> counts);
  // Device writes fail (return false) from now on.
  void FailWrites(bool fail);
  void FailGetState(bool fail);
  void FailSetState(bool fail);
  void FailModemStatus(bool fail);
  // The escape code that the device refuses (others succeed); 0: none.
  void RefuseEscape(uint32_t code);
  void SetModemStatus(uint32_t status);
  // The settings GetState reports before any SetState.
  void SetInitialState(const pdvkit::LineSettings &settings);
  // WaitCommEvent fails at once instead of blocking.
  void FailWaitCommEvent(bool fail);
  // Bytes arriving from the line.
  void Inject(const std::vector<uint8_t> &bytes);

  // ---- Record ----
  std::vector<uint8_t> Written();
  std::vector<uint32_t> WriteCalls();  // the length asked for in each device write
  std::vector<uint32_t> Escapes();
  std::vector<pdvkit::LineSettings> SetStates();
  uint32_t EventMask();
  pdvkit::platform::CommTimeouts Timeouts();
  uint32_t InputQueue();
  uint32_t OutputQueue();
  std::vector<uint32_t> Purges();
  int Opens();
  int OpenDevices();  // devices opened and not yet closed
  uint64_t WaitCommEventCalls();
  uint64_t WaitForInputCalls();
  size_t PendingInput();

 private:
  friend class FakeSerialDevice;
  // The opener installed while a line exists.
  static pdvkit::platform::SerialDevice *OpenDevice(uint8_t port);

  std::mutex mutex_;
  std::condition_variable changed_;
  bool refuse_open_ = false;
  std::deque<uint32_t> write_limits_;
  bool fail_writes_ = false;
  bool fail_get_state_ = false;
  bool fail_set_state_ = false;
  bool fail_modem_status_ = false;
  uint32_t refused_escape_ = 0;
  uint32_t modem_status_ = 0;
  pdvkit::LineSettings state_{};
  bool fail_wait_comm_event_ = false;
  std::deque<uint8_t> input_;
  bool woken_ = false;

  std::vector<uint8_t> written_;
  std::vector<uint32_t> write_calls_;
  std::vector<uint32_t> escapes_;
  std::vector<pdvkit::LineSettings> set_states_;
  uint32_t event_mask_ = 0;
  pdvkit::platform::CommTimeouts timeouts_{};
  uint32_t input_queue_ = 0;
  uint32_t output_queue_ = 0;
  std::vector<uint32_t> purges_;
  int opens_ = 0;
  int open_devices_ = 0;
  uint64_t wait_comm_event_calls_ = 0;
  uint64_t wait_for_input_calls_ = 0;
};

}  // namespace pdvkit_test

#endif  // PDVKIT_TESTS_SUPPORT_FAKE_SERIAL_DEVICE_H_
