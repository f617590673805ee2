// pdvkit: the exported C++ classes of the serial side (event objects, ring buffer, serial port,
// PIN pad packet protocol), and every plain function of <pdvkit/pdvkit.h>.
#ifndef PDVKIT_PDVKIT_HPP_
#define PDVKIT_PDVKIT_HPP_

#include "pdvkit/pdvkit.h"
#include "pdvkit/pinpad_protocol.hpp"
#include "pdvkit/transport.hpp"

#endif  // PDVKIT_PDVKIT_HPP_
