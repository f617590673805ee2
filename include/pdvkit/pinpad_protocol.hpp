// The PIN pad packet protocol over a serial port.
#ifndef PDVKIT_PINPAD_PROTOCOL_HPP_
#define PDVKIT_PINPAD_PROTOCOL_HPP_

#include <stdint.h>

#include "pdvkit/control_chars.hpp"
#include "pdvkit/export.h"
#include "pdvkit/pinpad.h"
#include "pdvkit/transport.hpp"

// PIN pad status values, returned unchanged by VerifoneComando; what each means is said where
// they are defined, as the PDVKIT_PP_* values of <pdvkit/pad_status.h>.
enum : uint16_t {
  ppOk = PDVKIT_PP_OK,
  ppCancelled = PDVKIT_PP_CANCELLED,
  ppWriteFailed = PDVKIT_PP_WRITE_FAILED,
  ppNoAnswer = PDVKIT_PP_NO_ANSWER,
  ppNakReceived = PDVKIT_PP_NAK_RECEIVED
};

// VERProtPinPad
//
// One PIN pad on a COM port: frames commands, runs the ACK/NAK discipline and collects answers.
//
// On the line a packet is a start character, the text, an end character and a check character,
// the XOR (LRC) of the text and the end character. A command that sorts after "20" (compared as
// strncmp does over two characters: "21", "A1", "Z") goes out as STX text ETX; any other ("20",
// "12", "2", the empty command) as SI text SO; the pad's answer comes back in the same framing.
//
// Thread safety: an object is used from one thread at a time. Its only other thread is the port's
// reader, which fills the ring buffer under the buffer's own lock.
//
// Limits of an object used directly (constructed by the program, not reached through VerifoneOpen
// or a pad handle): its exchanges cannot be cancelled, and a device that went away is not opened
// again at the next Send; it keeps failing with ppWriteFailed until the object is destroyed and
// made again. The class's layout is part of the library's exported interface, and it has no room
// for the state that either needs. A program that needs them opens its pad with pdvkit_pad_open
// (pdvkit_pad_cancel) or VerifoneOpen (pdvkit_cancel_current).
class PDVKIT_API VERProtPinPad {
 public:
  // VERProtPinPad::VERProtPinPad()
  //
  // Opens COM port `port_number` (1 is COM1) at 1200 baud, 7 data bits, even parity, one stop bit,
  // with a 512-byte ring buffer, and starts its reader thread. A port that does not open is not
  // reported here: the exchanges fail instead (ppWriteFailed when the device did not open). Before
  // the first Send the pad expects answers in STX/ETX framing.
  explicit VERProtPinPad(uint8_t port_number);

  // VERProtPinPad::~VERProtPinPad()
  //
  // Closes the port (its reader thread has ended when this returns), then frees the ring buffer.
  ~VERProtPinPad();

  VERProtPinPad(const VERProtPinPad &) = delete;

  // VERProtPinPad::operator=()
  //
  // Takes only the other pad's framing; each object keeps its own port and ring buffer, which are
  // never shared. Self-assignment changes nothing.
  VERProtPinPad &operator=(const VERProtPinPad &other);

  // VERProtPinPad::Send()
  //
  // Sends `command` (NUL-terminated, at most 509 characters, not changed) and waits for the pad's
  // acknowledgement. Each of up to five attempts discards stale input (device queues and ring
  // buffer), writes the packet and waits up to 1000 ms for one byte once the packet has left the
  // line: ACK returns ppOk at once; NAK, another byte, silence or an incomplete write repeat the
  // attempt, and the fifth attempt's status is returned (ppNakReceived, ppNoAnswer or
  // ppWriteFailed). An attempt that follows one ended by a byte from the pad first waits until the
  // line has been quiet for 40 ms, and no longer than 2.14 s. So Send returns within
  // 5 x (1 s + the packet's line time, 8.33 ms a character) + 4 x 2.14 s: 13.8 s for a
  // two-character command, 34.9 s for one of 509. An answer that follows the ACK stays in the ring
  // buffer for Receive.
  //
  // A null command or one longer than 509 characters is refused: nothing is written or changed,
  // and the result is ppWriteFailed. At most 510 characters of `command` are read.
  uint16_t Send(char *command);

  // VERProtPinPad::Receive()
  //
  // Collects the pad's answer to the latest Send, in that Send's framing. Each of up to five
  // attempts waits up to `timeout_ms` for the first byte (0: only a byte already held counts;
  // 0xFFFFFFFF: no limit) and up to 500 ms for each further byte. Silence at the first byte
  // returns ppNoAnswer at once, without a NAK. A wrong start character, a stall inside the frame,
  // more than 254 data bytes without an end character, or a missing or wrong check character make
  // the pad NAK the frame and try again; after five such frames the result is ppNoAnswer.
  //
  // On success it ACKs, pauses 500 ms, copies the answer (0 to 254 bytes) and a NUL into `answer`,
  // which must hold 255 bytes (nothing beyond the answer and its NUL is written), sets
  // `answer_length` and returns ppOk. On failure `answer_length` and `answer` are left as they
  // were. A null `answer` is refused with ppNoAnswer, reading nothing.
  uint16_t Receive(uint8_t &answer_length, char *answer, uint32_t timeout_ms);

 private:
  // Discards what the ring buffer holds, then writes the character; the result is not examined.
  // Kept though the library no longer calls it: it is one of the exported class's symbols.
  void SendControlChar(eControlChars c);

  SerialPort port;
  RingBuffer *ring;
  int stxFraming;  // 1: STX/ETX, 0: SI/SO; set by every Send
  // The pad handle asks whether the port opened.
  friend struct pdvkit_pad;
  friend struct PdvkitExchange;  // an exchange tells the line trace of the port how it ended
};

#endif  // PDVKIT_PINPAD_PROTOCOL_HPP_
