// The control characters of the pad's link: the two framings of a packet and the answers to one.
// The protocol and the line trace read them from here.
#ifndef PDVKIT_PINPAD_CONTROL_CHARACTERS_H_
#define PDVKIT_PINPAD_CONTROL_CHARACTERS_H_

#include <stdint.h>

namespace pdvkit {
namespace control_characters {

constexpr uint8_t kSTX = 0x02;  // starts a packet framed STX text ETX check
constexpr uint8_t kETX = 0x03;
constexpr uint8_t kACK = 0x06;  // the packet arrived whole
constexpr uint8_t kSO = 0x0E;   // ends a packet framed SI text SO check
constexpr uint8_t kSI = 0x0F;
constexpr uint8_t kNAK = 0x15;  // the packet arrived damaged: send it again

}  // namespace control_characters
}  // namespace pdvkit

#endif  // PDVKIT_PINPAD_CONTROL_CHARACTERS_H_
