// The client's half of Telnet for a serial line behind a device server.
#include "platform/telnet_codec.h"

#include <string.h>

namespace pdvkit {
namespace platform {
namespace telnet {
namespace {

// A reply is one command: IAC, its verb and the option.
constexpr size_t kReplySize = 3;

// How many value bytes the server's answer to `command` carries.
size_t answer_value_size(uint8_t command) {
  return command == kSetBaudRate ? 4 : 1;
}

}  // namespace

size_t Codec::offer(uint8_t out[kOfferSize]) {
  struct Offer {
    uint8_t verb;
    uint8_t option;
    Side *side;
  };
  const Offer offers[] = {
      {kWill, kOptionBinary, &binary_.us},
      {kDo, kOptionBinary, &binary_.him},
      {kWill, kOptionSuppressGoAhead, &suppress_go_ahead_.us},
      {kDo, kOptionSuppressGoAhead, &suppress_go_ahead_.him},
      {kWill, kOptionComPort, &com_port_.us},
  };
  size_t size = 0;
  for (const Offer &offer : offers) {
    if (*offer.side != Side::kNo) continue;
    *offer.side = Side::kWantYes;
    out[size++] = kIac;
    out[size++] = offer.verb;
    out[size++] = offer.option;
  }
  return size;
}

bool Codec::wanted(uint8_t option) {
  return option == kOptionBinary || option == kOptionSuppressGoAhead || option == kOptionComPort;
}

void Codec::reply(uint8_t verb, uint8_t option) {
  // decode keeps room for one reply before it takes a byte that may end a command.
  replies_[reply_count_++] = kIac;
  replies_[reply_count_++] = verb;
  replies_[reply_count_++] = option;
}

// One option command of the server, after RFC 1143's rules: a reply only when the option's state
// changes, so that two sides can never answer each other for ever. ECHO and every option not
// asked for are refused.
void Codec::take_command(uint8_t verb, uint8_t option) {
  Option *known = option == kOptionBinary            ? &binary_
                  : option == kOptionSuppressGoAhead ? &suppress_go_ahead_
                  : option == kOptionComPort         ? &com_port_
                                                     : nullptr;
  const bool server_side = verb == kWill || verb == kWont;
  const bool enable = verb == kWill || verb == kDo;
  if (known == nullptr) {
    // Off, and staying off: a WONT or DONT needs no answer.
    if (enable) reply(server_side ? kDont : kWont, option);
    return;
  }
  Side &side = server_side ? known->him : known->us;
  bool &refused = server_side ? known->him_refused : known->us_refused;
  const uint8_t yes = server_side ? kDo : kWill;
  const uint8_t no = server_side ? kDont : kWont;
  if (enable) {
    if (side == Side::kNo) {
      if (wanted(option)) {
        side = Side::kYes;
        reply(yes, option);
      } else {
        reply(no, option);
      }
    } else {
      side = Side::kYes;  // kWantYes: the answer to our offer; kYes: already agreed
    }
    return;
  }
  if (side == Side::kWantYes) refused = true;
  if (side == Side::kYes) reply(no, option);
  side = Side::kNo;
}

void Codec::end_subnegotiation() {
  const uint8_t *bytes = subnegotiation_;
  if (subnegotiation_overlong_ || subnegotiation_length_ < 2 || bytes[0] != kOptionComPort) return;
  const uint8_t code = bytes[1];
  if (code <= kAnswerOffset || code > kAnswerOffset + kLastCommand) return;
  const uint8_t command = static_cast<uint8_t>(code - kAnswerOffset);
  const size_t size = answer_value_size(command);
  if (subnegotiation_length_ != 2 + size) return;
  uint32_t value = 0;
  for (size_t i = 0; i < size; ++i) value = (value << 8) | bytes[2 + i];
  answers_[command].received = true;
  answers_[command].value = value;
  if (command == kNotifyModemState) modem_state_ = static_cast<uint8_t>(value);
}

size_t Codec::decode(const uint8_t *in, size_t length, uint8_t *data, size_t data_room,
                     size_t *data_count) {
  size_t taken = 0;
  size_t count = 0;
  while (taken < length) {
    const uint8_t byte = in[taken];
    if (state_ == State::kData && byte != kIac && count == data_room) break;
    if (state_ == State::kIac && byte == kIac && count == data_room) break;
    if (state_ == State::kOption && reply_count_ + kReplySize > kReplyCapacity) break;
    ++taken;
    switch (state_) {
      case State::kData:
        if (byte == kIac) {
          state_ = State::kIac;
        } else {
          data[count++] = byte;
        }
        break;
      case State::kIac:
        state_ = State::kData;
        if (byte == kIac) {
          data[count++] = byte;  // an escaped 0xFF of the line
        } else if (byte >= kWill) {
          verb_ = byte;
          state_ = State::kOption;
        } else if (byte == kSb) {
          subnegotiation_length_ = 0;
          subnegotiation_overlong_ = false;
          state_ = State::kSubOption;
        }
        // NOP, GA, a stray SE and the other commands carry nothing for the line.
        break;
      case State::kOption:
        take_command(verb_, byte);
        state_ = State::kData;
        break;
      case State::kSubOption:
      case State::kSubData:
        if (byte == kIac) {
          state_ = State::kSubIac;
          break;
        }
        if (subnegotiation_length_ < kSubnegotiationCapacity) {
          subnegotiation_[subnegotiation_length_++] = byte;
        } else {
          subnegotiation_overlong_ = true;
        }
        state_ = State::kSubData;
        break;
      case State::kSubIac:
        if (byte == kIac) {
          if (subnegotiation_length_ < kSubnegotiationCapacity) {
            subnegotiation_[subnegotiation_length_++] = byte;
          } else {
            subnegotiation_overlong_ = true;
          }
          state_ = State::kSubData;
        } else if (byte == kSe) {
          end_subnegotiation();
          state_ = State::kData;
        } else {
          // A command inside a subnegotiation ends it unread; the byte is that command.
          state_ = State::kIac;
          --taken;
        }
        break;
    }
  }
  *data_count = count;
  return taken;
}

Codec::Negotiation Codec::negotiation() const {
  if (binary_.us == Side::kYes && binary_.him == Side::kYes &&
      (com_port_.us == Side::kYes || com_port_.him == Side::kYes)) {
    return Negotiation::kDone;
  }
  if (binary_.us_refused || binary_.him_refused) return Negotiation::kBinaryRefused;
  if (com_port_.us_refused && com_port_.him != Side::kYes) return Negotiation::kComPortRefused;
  return Negotiation::kPending;
}

Answer Codec::answer(uint8_t command) const {
  return command <= kLastCommand ? answers_[command] : Answer{false, 0};
}

void Codec::clear_answers() {
  for (Answer &answer : answers_) answer.received = false;
}

size_t Codec::escape(const uint8_t *in, size_t length, uint8_t *out, size_t room, size_t *written) {
  size_t taken = 0;
  size_t at = 0;
  while (taken < length) {
    const size_t size = in[taken] == kIac ? 2 : 1;
    if (at + size > room) break;
    out[at++] = in[taken];
    if (size == 2) out[at++] = kIac;
    ++taken;
  }
  *written = at;
  return taken;
}

size_t Codec::command(uint8_t command, uint32_t value, size_t value_size,
                      uint8_t out[kCommandSize]) {
  if (value_size > 4) value_size = 4;
  size_t at = 0;
  out[at++] = kIac;
  out[at++] = kSb;
  out[at++] = kOptionComPort;
  out[at++] = command;
  for (size_t i = value_size; i > 0; --i) {
    const uint8_t byte = static_cast<uint8_t>(value >> (8 * (i - 1)));
    out[at++] = byte;
    if (byte == kIac) out[at++] = kIac;
  }
  out[at++] = kIac;
  out[at++] = kSe;
  return at;
}

}  // namespace telnet
}  // namespace platform
}  // namespace pdvkit
