/* pdvkit: the plain functions of the library, with C linkage, callable by their plain names from
 * C, C++, Delphi, C# and Python (ctypes). Every function uses the C calling convention.
 *
 * Texts are NUL-terminated 8-bit strings in buffers the caller owns, unless a routine says it
 * returns a buffer of the library's. Counts declared as unsigned char take only the low 8 bits of
 * what the caller passes (259 acts as 3).
 *
 * The exported C++ classes of the serial side are declared in <pdvkit/pdvkit.hpp>. */
#ifndef PDVKIT_PDVKIT_H_
#define PDVKIT_PDVKIT_H_

#include "pdvkit/hexbcd.h"
#include "pdvkit/host.h"
#include "pdvkit/money.h"
#include "pdvkit/pad_handle.h"
#include "pdvkit/pinpad.h"
#include "pdvkit/ports.h"
#include "pdvkit/taxpayer.h"
#include "pdvkit/text.h"

#endif /* PDVKIT_PDVKIT_H_ */
