// Card data out of a line trace: what a trace file may show of a frame that carries a card number
// or a track. Stateless; the library's trace and the tools that read traces both compile it in.
#ifndef PDVKIT_TRACE_CARD_MASK_H_
#define PDVKIT_TRACE_CARD_MASK_H_

#include <stddef.h>
#include <stdint.h>

namespace pdvkit {
namespace trace {

// The byte that stands for a masked one, in the text and in the hex ('*', 0x2a).
constexpr uint8_t kMaskedByte = '*';

// Masks the unit of `length` bytes at `bytes` in place, where a unit is one frame (start
// character, text, end character, check character) or any other run of bytes, which counts as
// text throughout:
//   - every run of 13 or more digits keeps its first 6 and last 4 digits;
//   - after a track separator ('=' or '^'), every byte up to the end of the text or to a field
//     separator (0x1C) is masked.
// Control characters and the check character are never masked. When a frame's text changed, its
// check character is changed by the same bits, so that a frame whose check character was right
// still checks and a wrong one is still wrong by as much. Returns true when anything changed.
bool mask_card_data(uint8_t *bytes, size_t length);

}  // namespace trace
}  // namespace pdvkit

#endif  // PDVKIT_TRACE_CARD_MASK_H_
