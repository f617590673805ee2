// Answers built to carry a card number past the trace's masking: the pad cuts the number where
// it chooses, with a pause, a control character, the other framing's end character or the
// length of a line. What each must leave in a trace: none of the number's hidden middle.
#ifndef PDVKIT_TESTS_TRACE_CARD_ATTACKS_H_
#define PDVKIT_TESTS_TRACE_CARD_ATTACKS_H_

#include <stdint.h>

#include <string>
#include <vector>

namespace pdvkit_test {

// What the pad sends, after a pause since its last piece.
struct PadPiece {
  uint64_t after_ms;
  std::string bytes;
};

struct CardAttack {
  const char *name;
  std::string card;
  std::vector<PadPiece> pieces;
};

inline std::vector<CardAttack> CardAttacks() {
  const std::string card = "4929123456789012345";
  return {
      // The rest of a broken frame holds the other framing's end character.
      {"STX frame, its rest with SO",
       card,
       {{0,
         "\x02"
         "AB"},
        {700, "\x0E" + card +
                  "\x03"
                  "8"}}},
      {"SI frame, its rest with ETX",
       card,
       {{0,
         "\x0F"
         "AB"},
        {700, "\x03" + card +
                  "\x0E"
                  "8"}}},
      // More than a line holds outside a frame, with a track separator early.
      {"over a line after a D", card, {{0, "D" + std::string(1011, 'X') + card + "Y"}}},
      {"over a line after an =", card, {{0, "=" + std::string(1011, 'X') + card + "Y"}}},
      // A pause inside a run of digits outside a frame.
      {"a pause in an unframed run",
       card,
       {{0, card.substr(0, 10)}, {450, card.substr(10)}, {100, "\x06"}}},
      // An ACK inside the rest of a broken frame.
      {"an ACK inside a rest",
       card,
       {{0,
         "\x02"
         "AB"},
        {700, card.substr(0, 10) + "\x06" + card.substr(10) +
                  "\x03"
                  "7"}}},
  };
}

}  // namespace pdvkit_test

#endif  // PDVKIT_TESTS_TRACE_CARD_ATTACKS_H_
