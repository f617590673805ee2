// Internal part of the amount in words: the words of one three-digit group.
#ifndef PDVKIT_MONEY_AMOUNT_WORDS_H_
#define PDVKIT_MONEY_AMOUNT_WORDS_H_

namespace pdvkit {

// Writes the words of the three digit characters at `group` (hundreds, tens, units; no terminator
// needed) into the calling thread's group text and returns it. "000" gives the empty text, "100"
// gives the lower-case "cem". Three characters that are not all decimal digits also give the empty
// text. The text stays valid until the same thread's next call of ExtensoCentena or Extenso.
const char *ExtensoCentena(const char *group);  // NOLINT(readability-identifier-naming)

}  // namespace pdvkit

#endif  // PDVKIT_MONEY_AMOUNT_WORDS_H_
