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

// The masking rules, by number. A trace names the rule it was written under in a note at the
// start of each session; a trace without that note was written under rule 1.
//   Rule 1: every run of 13 or more digits keeps its first 6 and last 4 digits; after a track
//     separator ('=' or '^'), every byte up to the end of the text or to a field separator (0x1C)
//     is masked.
//   Rule 2, as rule 1, and further:
//     - digit groups joined by single blanks, dashes or dots count as one run; the joining
//       characters stay, and the first 6 and last 4 are counted over the digits;
//     - a 'D' (or 'd') right after a run of 13 to 19 digits is a track separator too;
//     - a frame that does not complete (its start character and no check character after its
//       end character) has every digit masked.
constexpr unsigned kFirstMaskRule = 1;
constexpr unsigned kMaskRule = 2;  // the rule the library traces under

// Masks the unit of `length` bytes at `bytes` in place under `rule` (kFirstMaskRule or kMaskRule;
// any other number counts as kMaskRule), where a unit is one frame (start character, text, end
// character, check character), a frame that does not complete, or any other run of bytes, which
// counts as text between its control characters. Control characters and the check character are
// never masked. When a whole frame's text changed, its check character is changed by the same
// bits, so that a frame whose check character was right still checks and a wrong one is still
// wrong by as much. Returns true when anything changed.
bool mask_card_data(uint8_t *bytes, size_t length, unsigned rule = kMaskRule);

// Masks the unit at `bytes` as the rest of a frame that did not complete, whose start went into
// an earlier unit: every digit up to its end character (ETX or SO), and after a track separator
// everything up to a field separator; control characters and the check character after the end
// character stay. `from_check`: the end character came in an earlier unit, and the unit begins
// with the check character, so there is no text to mask. Returns true when anything changed.
bool mask_frame_rest(uint8_t *bytes, size_t length, bool from_check = false);

}  // namespace trace
}  // namespace pdvkit

#endif  // PDVKIT_TRACE_CARD_MASK_H_
