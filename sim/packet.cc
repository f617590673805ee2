// Packets as the virtual PIN pad builds and reads them.
#include "sim/packet.h"

#include <algorithm>

namespace pdvkit_sim {

// Builds framed packets and cuts a recorded byte run back into them, pairing STX with ETX and SI
// with SO.
uint8_t check_character(const uint8_t *data, size_t length) {
  uint8_t check = 0;
  for (size_t i = 0; i < length; ++i) check ^= data[i];
  return check;
}

std::vector<uint8_t> make_packet(const std::string &text, bool stx_framing) {
  std::vector<uint8_t> packet;
  packet.reserve(text.size() + 3);
  packet.push_back(stx_framing ? kSTX : kSI);
  packet.insert(packet.end(), text.begin(), text.end());
  packet.push_back(stx_framing ? kETX : kSO);
  // The start character is skipped and the end character included: "OK" under STX gives 4F ^ 4B ^
  // 03 = 07.
  packet.push_back(check_character(packet.data() + 1, packet.size() - 1));
  return packet;
}

void split_host_bytes(const std::vector<uint8_t> &bytes, std::vector<std::vector<uint8_t>> *packets,
                      std::vector<uint8_t> *singles) {
  size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] != kSTX && bytes[i] != kSI) {
      singles->push_back(bytes[i++]);
      continue;
    }
    const uint8_t end = bytes[i] == kSTX ? kETX : kSO;
    size_t j = i + 1;
    while (j < bytes.size() && bytes[j] != end) ++j;
    // Two past j takes in the end and check characters; the clamp covers a cut-short run, as 02 41
    // 03 has j = 2 and stops at 3, not 4.
    const size_t stop = std::min(bytes.size(), j + 2);
    packets->emplace_back(bytes.begin() + static_cast<long>(i),
                          bytes.begin() + static_cast<long>(stop));
    i = stop;
  }
}

}  // namespace pdvkit_sim
