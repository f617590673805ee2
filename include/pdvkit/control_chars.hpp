// The two control characters a receiver on the PIN pad's line answers a packet with.
#ifndef PDVKIT_CONTROL_CHARS_HPP_
#define PDVKIT_CONTROL_CHARS_HPP_

// ccACK: the packet arrived whole; ccNAK: it arrived damaged, send it again.
enum eControlChars { ccACK = 0x06, ccNAK = 0x15 };

#endif  // PDVKIT_CONTROL_CHARS_HPP_
