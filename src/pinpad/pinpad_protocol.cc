// The PIN pad packet protocol: framing, check character, ACK/NAK and five attempts each way.
#include "pdvkit/pinpad_protocol.hpp"

#include <string.h>

#include <new>

#include "pdvkit/pinpad.h"
#include "pinpad/control_characters.h"
#include "platform/platform.h"

namespace {

using namespace pdvkit::control_characters;  // the framing: kSTX, kETX, kSI, kSO

// The pad's line: 1200 baud, 7 data bits, even parity, one stop bit, 512-byte device queues.
constexpr uint32_t kBaud = 1200;
constexpr uint8_t kDataBits = 7;
constexpr uint8_t kEvenParity = 2;
constexpr uint8_t kOneStopBit = 0;
constexpr uint32_t kQueueSize = 512;

constexpr int kAttempts = 5;
constexpr uint32_t kAckWaitMs = 1000;
constexpr uint32_t kInterByteWaitMs = 500;
constexpr uint32_t kPauseAfterAckMs = 500;

// The packet buffer holds a command of 509 characters with its start, end and check characters.
constexpr size_t kPacketSize = 512;
constexpr size_t kMaxCommand = kPacketSize - 3;
// An answer frame keeps at most 255 bytes after its start character, the end character included,
// so that its length fits the 8-bit count and the caller's 255-byte buffer holds it with a NUL.
constexpr size_t kMaxAnswer = 254;
constexpr size_t kMaxKept = kMaxAnswer + 1;

}  // namespace

VERProtPinPad::VERProtPinPad(uint8_t port_number)
    : ring(new (std::nothrow) RingBuffer(kQueueSize, 0)), stxFraming(1) {
  // Without a ring buffer the port stays closed, so every write fails and exchanges end with
  // ppWriteFailed; the object is usable and safe to destroy.
  if (ring == nullptr) return;
  port.Open(port_number, kBaud, kDataBits, kEvenParity, kOneStopBit, ring, kQueueSize, kQueueSize);
}

VERProtPinPad::~VERProtPinPad() {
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
  packet[0] = stxFraming ? kSTX : kSI;
  memcpy(packet + 1, command, length);
  packet[length + 1] = stxFraming ? kETX : kSO;
  packet[length + 2] = static_cast<uint8_t>(
      LRC(static_cast<uint32_t>(length + 1), reinterpret_cast<char *>(packet + 1)));
  const uint32_t packet_length = static_cast<uint32_t>(length + 3);

  uint16_t status = ppWriteFailed;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // A late answer to an earlier command must not be taken for this one's acknowledgement.
    port.Purge();
    if (ring != nullptr) ring->Purge();
    if (!port.Write(packet_length, packet)) {
      status = ppWriteFailed;
      continue;
    }
    uint8_t reply = 0;
    const uint32_t one = 1;
    if (!port.Read(one, &reply, kAckWaitMs)) {
      status = ppNoAnswer;
      continue;
    }
    if (reply == ccACK) return ppOk;
    status = reply == ccNAK ? ppNakReceived : ppNoAnswer;
  }
  return status;
}

uint16_t VERProtPinPad::Receive(uint8_t &answer_length, char *answer, uint32_t timeout_ms) {
  if (answer == nullptr) return ppNoAnswer;
  const uint8_t start = stxFraming ? kSTX : kSI;
  const uint8_t end = stxFraming ? kETX : kSO;
  const uint32_t one = 1;
  uint8_t kept[kMaxKept];  // the bytes after the start character, end character included

  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    uint8_t byte = 0;
    // Only the first byte of each attempt waits for the caller's time-out; silence there means
    // the pad has nothing to say, so there is nothing to NAK.
    if (!port.Read(one, &byte, timeout_ms)) return ppNoAnswer;

    size_t count = 0;
    bool ended = false;
    if (byte == start) {
      while (count < kMaxKept && port.Read(one, &byte, kInterByteWaitMs)) {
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
    if (ended && port.Read(one, &check, kInterByteWaitMs) &&
        static_cast<uint8_t>(LRC(static_cast<uint32_t>(count), reinterpret_cast<char *>(kept))) ==
            check) {
      SendControlChar(ccACK);
      pdvkit::platform::sleep_ms(kPauseAfterAckMs);
      const size_t data_length = count - 1;
      memcpy(answer, kept, data_length);
      answer[data_length] = '\0';
      answer_length = static_cast<uint8_t>(data_length);
      return ppOk;
    }
    // Wrong start character, a stall inside the frame, a frame longer than any answer, a missing
    // or wrong check character.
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
