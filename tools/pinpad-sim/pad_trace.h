// The virtual PIN pad's record of its line, written in the lines of the library's trace files, so
// that `pdvkit trace` and `pinpad-sim --replay` read it as they read a PDVKIT_TRACE file.
#ifndef PDVKIT_TOOLS_PINPAD_SIM_PAD_TRACE_H_
#define PDVKIT_TOOLS_PINPAD_SIM_PAD_TRACE_H_

#include <stdint.h>

#include <chrono>
#include <string>
#include <vector>

#include "sim/line_record.h"

namespace pdvkit_tools {

// The note of the masking rule, then one line per unit (a packet, a control character, a run of
// other bytes), card data masked as the library masks it:
//     2025-01-31 14:05:09.123  pid 4242  COM1 = /dev/pts/4  host > pad  02 41 31 03 73  STX 'A1'
//     ETX LRC=73
// `origin` on the steady clock is `origin_wall_us` on the wall clock (microseconds since 1970);
// `port` and `device` make the label.
std::string format_pad_trace(const std::vector<pdvkit_sim::LineEvent> &events,
                             std::chrono::steady_clock::time_point origin, uint64_t origin_wall_us,
                             uint32_t pid, unsigned port, const std::string &device);

}  // namespace pdvkit_tools

#endif  // PDVKIT_TOOLS_PINPAD_SIM_PAD_TRACE_H_
