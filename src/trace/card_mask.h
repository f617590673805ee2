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
//   Rule 3: inside a whole frame (start character, text, end character, check character), as rule
//     2; everywhere else every digit is masked, and after a track separator every byte up to a
//     field separator: bytes outside any frame, a frame that does not complete, the rest of a
//     broken frame, its check character included. Only a whole frame is text whose card numbers
//     can be told apart from the digits around them; outside one, where a run of digits begins
//     and ends is the sender's to choose (a pause, a control character, the length of a line).
constexpr unsigned kFirstMaskRule = 1;
constexpr unsigned kMaskRule = 3;  // the rule the library traces under

// Masks the unit of `length` bytes at `bytes` in place under `rule` (1, 2 or 3; any other number
// counts as kMaskRule), where a unit is one whole frame, or any other run of bytes, which counts as
// text between its control characters. Control characters are never masked, nor is the check
// character of a whole frame: when its text changed, the check character is changed by the same
// bits, so that a frame whose check character was right still checks and a wrong one is still
// wrong by as much. Returns true when anything changed.
bool mask_card_data(uint8_t *bytes, size_t length, unsigned rule = kMaskRule);

}  // namespace trace
}  // namespace pdvkit

#endif  // PDVKIT_TRACE_CARD_MASK_H_
