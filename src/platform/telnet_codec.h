// Telnet as a device server speaks it for a serial line: the client's side of the option
// negotiation (TRANSMIT-BINARY both ways, SUPPRESS-GO-AHEAD, the COM port option; everything else
// refused), the IAC escape of the data, and the COM port option's commands and the server's
// answers. Platform-neutral and bounded: it works on the caller's buffers and a fixed state, and
// every byte it is given moves it on, so that no server can make it read past a buffer or loop.
#ifndef PDVKIT_PLATFORM_TELNET_CODEC_H_
#define PDVKIT_PLATFORM_TELNET_CODEC_H_

#include <stddef.h>
#include <stdint.h>

namespace pdvkit {
namespace platform {
namespace telnet {

constexpr uint8_t kIac = 255;
constexpr uint8_t kDont = 254;
constexpr uint8_t kDo = 253;
constexpr uint8_t kWont = 252;
constexpr uint8_t kWill = 251;
constexpr uint8_t kSb = 250;
constexpr uint8_t kSe = 240;

constexpr uint8_t kOptionBinary = 0;
constexpr uint8_t kOptionEcho = 1;
constexpr uint8_t kOptionSuppressGoAhead = 3;
constexpr uint8_t kOptionComPort = 44;

// The COM port option's commands, as the client sends them; the server answers a command with
// its number plus kAnswerOffset and the value it now uses.
constexpr uint8_t kSetBaudRate = 1;  // 4-byte value, most significant byte first
constexpr uint8_t kSetDataSize = 2;  // the rest: 1 byte
constexpr uint8_t kSetParity = 3;    // 1 none, 2 odd, 3 even, 4 mark, 5 space
constexpr uint8_t kSetStopSize = 4;  // 1 one, 2 two, 3 one and a half
constexpr uint8_t kSetControl = 5;  // 1 no flow control, 2 XON/XOFF, 3 hardware; 8/9 DTR, 11/12 RTS
constexpr uint8_t kNotifyModemState = 7;
constexpr uint8_t kPurgeData = 12;  // 1 the server's receive queue, 2 its transmit queue, 3 both
constexpr uint8_t kLastCommand = 12;
constexpr uint8_t kAnswerOffset = 100;

constexpr uint8_t kControlNoFlow = 1;
constexpr uint8_t kControlXonXoff = 2;
constexpr uint8_t kControlHardware = 3;
constexpr uint8_t kControlDtrOn = 8;
constexpr uint8_t kControlDtrOff = 9;
constexpr uint8_t kControlRtsOn = 11;
constexpr uint8_t kControlRtsOff = 12;

// The longest command the client sends (IAC SB option command, a 4-byte value each byte of which
// may be IAC and doubled, IAC SE).
constexpr size_t kCommandSize = 14;
// The client's opening offer, its size.
constexpr size_t kOfferSize = 15;

// The server's answer to one COM port command.
struct Answer {
  bool received;   // since the last clear_answers
  uint32_t value;  // the value it gave
};

class Codec {
 public:
  // The replies the codec holds at most; decode stops taking input while fewer than one reply's
  // bytes are free, so the caller sends them (take_replies) and decodes the rest.
  static constexpr size_t kReplyCapacity = 48;
  // The subnegotiation bytes kept (option, command, value); a longer one is read to its end and
  // ignored.
  static constexpr size_t kSubnegotiationCapacity = 16;

  // Writes the client's opening offer into `out` (kOfferSize bytes) and returns its size: WILL
  // and DO TRANSMIT-BINARY, WILL and DO SUPPRESS-GO-AHEAD, WILL COM-PORT-OPTION, each left out
  // when the server has already asked for it and been answered; the codec then waits for the
  // answers.
  size_t offer(uint8_t out[kOfferSize]);

  // Decodes server bytes from `in` (`length`): the line's bytes go to `data` (room for
  // `data_room`), the negotiation moves on, and answers to it queue as replies. Returns how many
  // input bytes were taken: fewer than `length` only when `data` is full or the replies need
  // taking first.
  size_t decode(const uint8_t *in, size_t length, uint8_t *data, size_t data_room,
                size_t *data_count);

  // The replies queued by decode, for the caller to send; take_replies empties the queue.
  const uint8_t *replies() const { return replies_; }
  size_t reply_count() const { return reply_count_; }
  void take_replies() { reply_count_ = 0; }

  enum class Negotiation {
    kPending,
    kDone,            // binary mode both ways and the COM port option agreed
    kBinaryRefused,   // the server refused binary mode in one direction
    kComPortRefused,  // the server refused the COM port option
  };
  Negotiation negotiation() const;

  // The server's last answer to COM port command `command` (1 to kLastCommand).
  Answer answer(uint8_t command) const;
  void clear_answers();
  // The modem lines of the server's last NOTIFY-MODEMSTATE (bit 4 CTS, 5 DSR, 6 RI, 7 CD), 0
  // before any.
  uint8_t modem_state() const { return modem_state_; }

  // Escapes the line's bytes for the stream: takes bytes of `in` (`length`) while their escaped
  // form fits in `out` (`room`), and returns how many it took; `*written` is the bytes written.
  static size_t escape(const uint8_t *in, size_t length, uint8_t *out, size_t room,
                       size_t *written);
  // Writes COM port command `command` with `value` (`value_size` bytes, 1 or 4) into `out`
  // (kCommandSize bytes); returns its size.
  static size_t command(uint8_t command, uint32_t value, size_t value_size,
                        uint8_t out[kCommandSize]);

 private:
  enum class State { kData, kIac, kOption, kSubOption, kSubData, kSubIac };
  enum class Side { kNo, kYes, kWantYes };  // kNo first: a zeroed option is off
  struct Option {
    Side us;   // whether this side does it (WILL/WONT; the server's DO/DONT)
    Side him;  // whether the server does it (its WILL/WONT; the client's DO/DONT)
    bool us_refused;
    bool him_refused;
  };

  void take_command(uint8_t verb, uint8_t option);
  void reply(uint8_t verb, uint8_t option);
  void end_subnegotiation();
  static bool wanted(uint8_t option);

  State state_ = State::kData;
  uint8_t verb_ = 0;
  Option binary_{};
  Option suppress_go_ahead_{};
  Option com_port_{};
  uint8_t subnegotiation_[kSubnegotiationCapacity] = {};
  size_t subnegotiation_length_ = 0;
  bool subnegotiation_overlong_ = false;
  uint8_t replies_[kReplyCapacity] = {};
  size_t reply_count_ = 0;
  Answer answers_[kLastCommand + 1] = {};
  uint8_t modem_state_ = 0;
};

}  // namespace telnet
}  // namespace platform
}  // namespace pdvkit

#endif  // PDVKIT_PLATFORM_TELNET_CODEC_H_
