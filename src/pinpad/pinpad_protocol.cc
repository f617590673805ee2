// The PIN pad packet protocol: framing, check character, ACK/NAK and five attempts each way.
#include "pdvkit/pinpad_protocol.hpp"

#include <string.h>

#include <new>

#include "link/frame.h"
#include "pdvkit/pad_handle.h"
#include "pdvkit/pinpad.h"
#include "pinpad/exchange.h"
#include "pinpad/line_timing.h"
#include "pinpad/pad_cancel.h"
#include "pinpad/pad_line.h"
#include "platform/device_open.h"
#include "platform/platform.h"
#include "trace/pad_events.h"
#include "transport/port_device.h"

namespace {

namespace pinpad = pdvkit::pinpad;

// The packet buffer holds a command of 509 characters with its start, end and check characters.
constexpr size_t kPacketSize = 512;
constexpr size_t kMaxCommand = kPacketSize - 3;

// The link's line on a pad's serial port and ring buffer, on the platform's clock, with the pad's
// cancel when the command can be cancelled (null: never).
class PortLine final : public pinpad::PadLine {
 public:
  PortLine(SerialPort &port, RingBuffer *ring, const pinpad::PadCancel *cancel)
      : port_(port), ring_(ring), cancel_(cancel) {}
  // The wait goes on after a wake-up that brought nothing: a cancel's wake-up is relayed through
  // the ring buffer's event, and may come late, after the command it was for.
  bool read_byte(uint8_t *byte, uint32_t timeout_ms) override {
    if (ring_ == nullptr) return false;
    const uint64_t deadline = now_us() + uint64_t{timeout_ms} * 1000u;
    const uint32_t one = 1;
    for (;;) {
      if (cancelled()) return false;
      // Whether the device has gone is asked before the ring buffer is read: what the reader read
      // before it saw the departure is in the ring buffer by then, while a byte that came during
      // a read that found it empty would be missed if the departure were asked after.
      const bool departed = gone();
      if (ring_->Read(one, byte) != 0) return true;
      if (departed) return false;
      const uint32_t left = timeout_ms == pdvkit::platform::kInfinite
                                ? pdvkit::platform::kInfinite
                                : pinpad::ms_until(deadline, now_us());
      if (left == 0) return false;
      ring_->Wait(left);
    }
  }
  bool wait_for_input(uint32_t ms) override { return ring_ != nullptr && ring_->Wait(ms) != 0; }
  uint32_t held() override { return ring_ == nullptr ? 0 : ring_->GetUsed(); }
  void discard_input() override {
    if (ring_ != nullptr) ring_->Purge();
  }
  bool gone() override { return pdvkit::transport::device_gone(port_); }
  uint64_t now_us() override { return pdvkit::platform::monotonic_us(); }
  void write_byte(uint8_t byte) override {
    const uint32_t one = 1;
    port_.Write(one, &byte);
  }
  // A cancel cuts the pause short: it waits on the ring buffer's event, which the cancel's
  // wake-up sets.
  void pause_ms(uint32_t ms) override {
    if (cancel_ == nullptr || ring_ == nullptr) {
      pdvkit::platform::sleep_ms(ms);
      return;
    }
    const uint64_t deadline = now_us() + uint64_t{ms} * 1000u;
    for (;;) {
      const uint32_t left = pinpad::ms_until(deadline, now_us());
      if (left == 0 || cancelled()) return;
      ring_->Wait(left);
    }
  }
  bool cancelled() override { return cancel_ != nullptr && cancel_->requested(); }
  bool write_packet(const uint8_t *bytes, uint32_t length) override {
    return port_.Write(length, bytes) != 0;
  }
  void purge() override {
    port_.Purge();
    discard_input();
  }
  bool wait_sent(uint64_t limit_us, uint64_t *drained_us) override {
    return pdvkit::transport::wait_until_sent(port_, limit_us, drained_us);
  }

 private:
  SerialPort &port_;
  RingBuffer *ring_;
  const pinpad::PadCancel *cancel_;
};

}  // namespace

char PDVKIT_CALL LRC(uint32_t length, char *data) {
  if (data == nullptr) return 0;
  return static_cast<char>(
      pdvkit::link::check_character(reinterpret_cast<const uint8_t *>(data), length));
}

VERProtPinPad::VERProtPinPad(uint8_t port_number)
    : ring(new (std::nothrow) RingBuffer(pinpad::kPadQueueSize, 0)), stxFraming(1) {
  // Without a ring buffer the port stays closed, so every write fails and exchanges end with
  // ppWriteFailed; the object is usable and safe to destroy.
  const int opened = PdvkitExchange::open_port(*this, port_number);
  // The trace says how the open went; the pad is made either way.
  pdvkit::platform::SerialDevice *device = pdvkit::transport::PortAccess::device(port);
  if (opened != 0) {
    pdvkit::trace::pad_opened(device, pdvkit_version());
  } else {
    pdvkit::trace::pad_open_failed(device);
  }
}

VERProtPinPad::~VERProtPinPad() {
  if (pdvkit::transport::PortAccess::is_open(port)) {
    pdvkit::trace::pad_closing(pdvkit::transport::PortAccess::device(port));
  }
  port.Close();  // the reader thread is gone before its ring buffer is
  delete ring;
  ring = nullptr;
}

VERProtPinPad &VERProtPinPad::operator=(const VERProtPinPad &other) {
  // A member-wise copy would share the device, the reader thread and the ring buffer, and the
  // second destructor would close and free them again. The pad keeps its own line and takes only
  // the framing of the other.
  if (this != &other) stxFraming = other.stxFraming;
  return *this;
}

int PdvkitExchange::open_port(VERProtPinPad &pad, uint8_t number) {
  if (pad.ring == nullptr) {
    pdvkit::platform::set_opening_port(number);
    pdvkit::platform::record_open_failure(pdvkit::platform::OpenReason::kNoResources, 0,
                                          "no ring buffer");
    return 0;
  }
  return pad.port.Open(number, pinpad::kPadBaud, pinpad::kPadDataBits, pinpad::kPadEvenParity,
                       pinpad::kPadOneStopBit, pad.ring, pinpad::kPadQueueSize,
                       pinpad::kPadQueueSize);
}

void PdvkitExchange::reopen_if_lost(VERProtPinPad &pad, pinpad::PadReopen &reopen,
                                    pinpad::PadCancel &cancel) {
  using pdvkit::transport::PortAccess;
  if (!reopen.enabled()) return;
  const bool open = PortAccess::is_open(pad.port);
  if (open && !pdvkit::transport::device_gone(pad.port)) return;
  // No cancel may reach the device while it changes: one that comes meanwhile ends the open's
  // waits for the network instead.
  cancel.set_device_changing(true);
  cancel.wait_for_wakers();
  pdvkit::platform::OpenCancelScope cancellable(
      [](const void *context) {
        return static_cast<const pinpad::PadCancel *>(context)->requested();
      },
      &cancel);
  if (open) pdvkit::trace::pad_closing(PortAccess::device(pad.port));
  pad.port.Close();
  if (pad.ring != nullptr) pad.ring->Purge();  // what the old device left
  int opened = 0;
  if (reopen.name() != nullptr) {
    pdvkit::platform::NamedDeviceScope named(reopen.name());
    opened = open_port(pad, 0);
  } else {
    pdvkit::platform::set_opening_port(reopen.port());
    opened = open_port(pad, reopen.port());
  }
  pdvkit::platform::SerialDevice *device = PortAccess::device(pad.port);
  if (opened != 0) {
    reopen.opened();
    follow_departures(pad, reopen);
    pdvkit::trace::pad_opened(device, pdvkit_version());
  } else {
    // Close releases what the failed open set up, so that the next command tries afresh.
    if (reopen.trace_failure(pdvkit::platform::last_open_outcome().reason)) {
      pdvkit::trace::pad_open_failed(device);
    }
    pad.port.Close();
  }
  cancel.set_device_changing(false);
}

uint16_t VERProtPinPad::Send(char *command) {
  return PdvkitExchange::send(*this, command, nullptr);
}

uint16_t VERProtPinPad::Receive(uint8_t &answer_length, char *answer, uint32_t timeout_ms) {
  return PdvkitExchange::receive(*this, answer_length, answer, timeout_ms, nullptr);
}

uint16_t PdvkitExchange::send(VERProtPinPad &pad, const char *command, pinpad::PadCancel *cancel) {
  if (command == nullptr) return ppWriteFailed;
  const size_t length = strnlen(command, kMaxCommand + 1);
  if (length > kMaxCommand) return ppWriteFailed;  // would not fit the packet: nothing is written

  // Commands that sort after "20" travel in STX/ETX, the others (20 itself, 0x and 1x, the empty
  // command) in SI/SO.
  pad.stxFraming = strncmp(command, "20", 2) > 0 ? 1 : 0;
  uint8_t packet[kPacketSize];
  packet[0] = pad.stxFraming ? pdvkit::link::kSTX : pdvkit::link::kSI;
  memcpy(packet + 1, command, length);
  packet[length + 1] = pdvkit::link::end_for(packet[0]);
  packet[length + 2] = pdvkit::link::check_character(packet + 1, length + 1);

  PortLine line(pad.port, pad.ring, cancel);
  const bool pad_may_be_sending = cancel != nullptr && cancel->pad_may_be_sending;
  const uint16_t status =
      pinpad::send_packet(line, packet, static_cast<uint32_t>(length + 3), pad_may_be_sending);
  if (cancel != nullptr) cancel->pad_may_be_sending = status == ppCancelled;
  return status;
}

uint16_t PdvkitExchange::receive(VERProtPinPad &pad, uint8_t &answer_length, char *answer,
                                 uint32_t timeout_ms, pinpad::PadCancel *cancel) {
  if (answer == nullptr) return ppNoAnswer;
  PortLine line(pad.port, pad.ring, cancel);
  const uint16_t status =
      pinpad::receive_answer(line, pad.stxFraming != 0, answer_length, answer, timeout_ms);
  if (cancel != nullptr) cancel->pad_may_be_sending = status == ppCancelled;
  return status;
}

void VERProtPinPad::SendControlChar(eControlChars c) {
  // What is left of the answer (or of a bad frame) goes with it; the device queues stay.
  PortLine line(port, ring, nullptr);
  pinpad::send_control(line, static_cast<uint8_t>(c));
}
