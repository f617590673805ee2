// The PIN pad packet protocol: framing, check character, ACK/NAK and five attempts each way.
#include "pdvkit/pinpad_protocol.hpp"

#include <string.h>

#include <new>

#include "link/frame.h"
#include "pdvkit/pad_handle.h"
#include "pdvkit/pinpad.h"
#include "pinpad/line_timing.h"
#include "platform/device_open.h"
#include "platform/platform.h"
#include "trace/pad_events.h"
#include "transport/port_device.h"

namespace {

// The pad's line: 1200 baud, 7 data bits, even parity, one stop bit, 512-byte device queues.
constexpr uint32_t kBaud = 1200;
constexpr uint8_t kDataBits = 7;
constexpr uint8_t kEvenParity = 2;
constexpr uint8_t kOneStopBit = 0;
constexpr uint32_t kQueueSize = 512;

constexpr int kAttempts = 5;
constexpr uint32_t kAckWaitMs = 1000;
constexpr uint32_t kInterByteWaitMs = pdvkit::link::kFrameBytePauseMs;
constexpr uint32_t kPauseAfterAckMs = 500;

// The packet buffer holds a command of 509 characters with its start, end and check characters.
constexpr size_t kPacketSize = 512;
constexpr size_t kMaxCommand = kPacketSize - 3;
// An answer frame keeps at most 255 bytes after its start character, the end character included,
// so that its length fits the 8-bit count and the caller's 255-byte buffer holds it with a NUL.
constexpr size_t kMaxAnswer = 254;
constexpr size_t kMaxKept = kMaxAnswer + 1;
// The longest frame the pad sends: its start character, the bytes kept and the check character.
constexpr uint32_t kLongestAnswerFrame = static_cast<uint32_t>(kMaxKept) + 2;

uint64_t line_time_us(uint32_t characters) {
  return pdvkit::pinpad::line_time_us(characters, kBaud, kDataBits, kEvenParity, kOneStopBit);
}

// After a failed attempt the rest of a bad frame, or more stray bytes, may still be arriving at
// line speed, one byte every 8.33 ms; each of them would end one more attempt. So before the NAK
// or the next copy of the packet the line must have been quiet for a window, and what came
// meanwhile is discarded. A line that never goes quiet is given up on after the longest frame's
// line time.
void wait_for_quiet(RingBuffer *ring, const SerialPort &port) {
  if (ring == nullptr) return;
  const uint32_t window_ms =
      pdvkit::pinpad::ms_until(pdvkit::pinpad::quiet_window_us(line_time_us(1)), 0);
  const uint64_t give_up_us = pdvkit::platform::monotonic_us() + line_time_us(kLongestAnswerFrame);
  for (;;) {
    ring->Purge();
    if (pdvkit::transport::device_gone(port)) return;  // nothing more will come
    const uint32_t left_ms = pdvkit::pinpad::ms_until(give_up_us, pdvkit::platform::monotonic_us());
    if (left_ms == 0) return;
    if (ring->Wait(left_ms < window_ms ? left_ms : window_ms) == 0 && ring->GetUsed() == 0) return;
  }
}

}  // namespace

char PDVKIT_CALL LRC(uint32_t length, char *data) {
  if (data == nullptr) return 0;
  return static_cast<char>(
      pdvkit::link::check_character(reinterpret_cast<const uint8_t *>(data), length));
}

VERProtPinPad::VERProtPinPad(uint8_t port_number)
    : ring(new (std::nothrow) RingBuffer(kQueueSize, 0)), stxFraming(1) {
  // Without a ring buffer the port stays closed, so every write fails and exchanges end with
  // ppWriteFailed; the object is usable and safe to destroy.
  int opened = 0;
  if (ring == nullptr) {
    pdvkit::platform::set_opening_port(port_number);
    pdvkit::platform::record_open_failure(pdvkit::platform::OpenReason::kNoResources, 0,
                                          "no ring buffer");
  } else {
    opened = port.Open(port_number, kBaud, kDataBits, kEvenParity, kOneStopBit, ring, kQueueSize,
                       kQueueSize);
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
  const uint32_t packet_length = static_cast<uint32_t>(length + 3);

  uint16_t status = ppWriteFailed;
  bool pad_spoke = false;  // the last attempt ended on a byte from the pad, which may go on
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (pad_spoke) wait_for_quiet(ring, port);
    pad_spoke = false;
    // A late answer to an earlier command must not be taken for this one's acknowledgement.
    port.Purge();
    if (ring != nullptr) ring->Purge();
    const uint64_t write_start = pdvkit::platform::monotonic_us();
    if (!port.Write(packet_length, packet)) {
      status = ppWriteFailed;
      continue;
    }
    // The wait for the acknowledgement starts when the packet has left the line: a write
    // returns once the system has queued the bytes, and 509 characters take 4.3 s at 1200 baud.
    // Bytes that do not leave within the write's own time-out (CTS held low) fail the write.
    uint64_t drained = 0;
    if (!pdvkit::transport::wait_until_sent(
            port, write_start + pdvkit::pinpad::write_limit_us(packet_length), &drained)) {
      status = ppWriteFailed;
      continue;
    }
    // A deadline, not a pause: an acknowledgement that is already held is taken at once.
    const uint64_t deadline = pdvkit::pinpad::ack_deadline_us(
        write_start, drained, line_time_us(packet_length), kAckWaitMs);
    uint8_t reply = 0;
    const uint32_t one = 1;
    if (!port.Read(one, &reply,
                   pdvkit::pinpad::ms_until(deadline, pdvkit::platform::monotonic_us()))) {
      status = ppNoAnswer;
      continue;
    }
    if (reply == ccACK) return ppOk;
    status = reply == ccNAK ? ppNakReceived : ppNoAnswer;
    pad_spoke = true;
  }
  return status;
}

uint16_t VERProtPinPad::Receive(uint8_t &answer_length, char *answer, uint32_t timeout_ms) {
  if (answer == nullptr) return ppNoAnswer;
  const uint8_t start = stxFraming ? pdvkit::link::kSTX : pdvkit::link::kSI;
  const uint8_t end = pdvkit::link::end_for(start);
  const uint32_t one = 1;
  uint8_t kept[kMaxKept];  // the bytes after the start character, end character included

  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    uint8_t byte = 0;
    // Only the first byte of each attempt waits for the caller's time-out; silence there means
    // the pad has nothing to say, so there is nothing to NAK.
    if (!port.Read(one, &byte, timeout_ms)) return ppNoAnswer;

    size_t count = 0;
    bool ended = false;
    bool stalled = false;  // the line has just been quiet for 500 ms
    if (byte == start) {
      while (count < kMaxKept) {
        if (!port.Read(one, &byte, kInterByteWaitMs)) {
          stalled = true;
          break;
        }
        kept[count++] = byte;
        if (byte == end) {
          ended = true;
          break;
        }
      }
    }
    // The frame ends at its first end character; the byte after it is the check character,
    // whatever its value.
    uint8_t check = 0;
    if (ended && !port.Read(one, &check, kInterByteWaitMs)) stalled = true;
    if (ended && !stalled && pdvkit::link::check_character(kept, count) == check) {
      SendControlChar(ccACK);
      pdvkit::platform::sleep_ms(kPauseAfterAckMs);
      const size_t data_length = count - 1;
      memcpy(answer, kept, data_length);
      answer[data_length] = '\0';
      answer_length = static_cast<uint8_t>(data_length);
      return ppOk;
    }
    // Wrong start character, a stall inside the frame, a frame longer than any answer, a missing
    // or wrong check character. The NAK waits for the rest of the frame to end.
    if (!stalled) wait_for_quiet(ring, port);
    SendControlChar(ccNAK);
  }
  return ppNoAnswer;
}

void VERProtPinPad::SendControlChar(eControlChars c) {
  // What is left of the answer (or of a bad frame) goes with it; the device queues stay.
  if (ring != nullptr) ring->Purge();
  const uint8_t byte = static_cast<uint8_t>(c);
  const uint32_t one = 1;
  port.Write(one, &byte);
}
