// The virtual PIN pad's record of its line, printed the way the library's line trace prints it.
#ifndef PDVKIT_TOOLS_PINPAD_SIM_PAD_TRACE_H_
#define PDVKIT_TOOLS_PINPAD_SIM_PAD_TRACE_H_

#include <chrono>
#include <string>
#include <vector>

#include "sim/line_record.h"

namespace pdvkit_tools {

// One line per packet or control character, with its time since `origin`:
//     12.345 ms  host > pad  02 41 31 03 73        STX 'A1' ETX LRC=73
std::string format_pad_trace(const std::vector<pdvkit_sim::LineEvent> &events,
                             std::chrono::steady_clock::time_point origin);

}  // namespace pdvkit_tools

#endif  // PDVKIT_TOOLS_PINPAD_SIM_PAD_TRACE_H_
