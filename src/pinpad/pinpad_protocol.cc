// The PIN pad packet protocol: framing, check character, ACK/NAK and five attempts each way.
#include "pdvkit/pinpad_protocol.hpp"

#include <string.h>

#include <new>

#include "link/frame.h"
#include "pdvkit/pad_handle.h"
#include "pdvkit/pinpad.h"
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

// The link's line on a pad's serial port and ring buffer, on the platform's clock.
class PortLine final : public pinpad::PadLine {
 public:
  PortLine(SerialPort &port, RingBuffer *ring) : port_(port), ring_(ring) {}
  bool read_byte(uint8_t *byte, uint32_t timeout_ms) override {
    const uint32_t one = 1;
    return port_.Read(one, byte, timeout_ms) != 0;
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
  void pause_ms(uint32_t ms) override { pdvkit::platform::sleep_ms(ms); }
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
  int opened = 0;
  if (ring == nullptr) {
    pdvkit::platform::set_opening_port(port_number);
    pdvkit::platform::record_open_failure(pdvkit::platform::OpenReason::kNoResources, 0,
                                          "no ring buffer");
  } else {
    opened = port.Open(port_number, pinpad::kPadBaud, pinpad::kPadDataBits, pinpad::kPadEvenParity,
                       pinpad::kPadOneStopBit, ring, pinpad::kPadQueueSize, pinpad::kPadQueueSize);
  }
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

uint16_t VERProtPinPad::Send(char *command) {
  if (command == nullptr) return ppWriteFailed;
  const size_t length = strnlen(command, kMaxCommand + 1);
  if (length > kMaxCommand) return ppWriteFailed;  // would not fit the packet: nothing is written

  // Commands that sort after "20" travel in STX/ETX, the others (20 itself, 0x and 1x, the empty
  // command) in SI/SO.
  stxFraming = strncmp(command, "20", 2) > 0 ? 1 : 0;
  uint8_t packet[kPacketSize];
  packet[0] = stxFraming ? pdvkit::link::kSTX : pdvkit::link::kSI;
  memcpy(packet + 1, command, length);
  packet[length + 1] = pdvkit::link::end_for(packet[0]);
  packet[length + 2] = pdvkit::link::check_character(packet + 1, length + 1);

  PortLine line(port, ring);
  return pinpad::send_packet(line, packet, static_cast<uint32_t>(length + 3));
}

uint16_t VERProtPinPad::Receive(uint8_t &answer_length, char *answer, uint32_t timeout_ms) {
  if (answer == nullptr) return ppNoAnswer;
  PortLine line(port, ring);
  return pinpad::receive_answer(line, stxFraming != 0, answer_length, answer, timeout_ms);
}

void VERProtPinPad::SendControlChar(eControlChars c) {
  // What is left of the answer (or of a bad frame) goes with it; the device queues stay.
  PortLine line(port, ring);
  pinpad::send_control(line, static_cast<uint8_t>(c));
}
