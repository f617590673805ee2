// The pad's packets as the virtual PIN pad builds and reads them: its own control characters and
// check character, so that it shares no line with the library it exercises.
#ifndef PDVKIT_SIM_PACKET_H_
#define PDVKIT_SIM_PACKET_H_

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace pdvkit_sim {

constexpr uint8_t kSTX = 0x02;
constexpr uint8_t kETX = 0x03;
constexpr uint8_t kACK = 0x06;
constexpr uint8_t kSO = 0x0E;
constexpr uint8_t kSI = 0x0F;
constexpr uint8_t kNAK = 0x15;

// XOR of the bytes: the check character of a packet, computed over its text and end character.
uint8_t check_character(const uint8_t *data, size_t length);
// A complete packet for `text`: STX text ETX check, or SI text SO check.
std::vector<uint8_t> make_packet(const std::string &text, bool stx_framing);

// Splits a run of the host's bytes into packets (start character to check character, or to the
// end of the run when cut short) and the single bytes between them (ACKs and NAKs).
void split_host_bytes(const std::vector<uint8_t> &bytes, std::vector<std::vector<uint8_t>> *packets,
                      std::vector<uint8_t> *singles);

}  // namespace pdvkit_sim

#endif  // PDVKIT_SIM_PACKET_H_
