// The PIN pad packet protocol over a serial port.
#ifndef PDVKIT_PINPAD_PROTOCOL_HPP_
#define PDVKIT_PINPAD_PROTOCOL_HPP_

#include <stdint.h>

#include "pdvkit/export.h"
#include "pdvkit/transport.hpp"

enum eControlChars { ccACK = 0x06, ccNAK = 0x15 };

// PIN pad status values.
enum : uint16_t { ppOk = 0x0000, ppWriteFailed = 0x3008, ppNoAnswer = 0x3009, ppNakReceived = 0x3201 };

// One PIN pad on a COM port: frames commands, runs the ACK/NAK discipline and collects answers.
class PDVKIT_API VERProtPinPad {
 public:
  explicit VERProtPinPad(uint8_t portNumber);
  ~VERProtPinPad();
  VERProtPinPad(const VERProtPinPad &) = delete;
  VERProtPinPad &operator=(const VERProtPinPad &other);

  uint16_t Send(char *command);
  uint16_t Receive(uint8_t &answerLength, char *answer, uint32_t timeoutMs);

 private:
  void SendControlChar(eControlChars c);

  SerialPort port;
  RingBuffer *ring;
  int stxFraming;
};

#endif  // PDVKIT_PINPAD_PROTOCOL_HPP_
