// The lines of trace files as the viewer reads them: each line in place in its file's text, and
// the UTC offset of each process's sessions.
#ifndef PDVKIT_TOOLS_PDVKIT_TRACE_VIEW_TRACE_TEXT_H_
#define PDVKIT_TOOLS_PDVKIT_TRACE_VIEW_TRACE_TEXT_H_

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace pdvkit_cli {

// Calls `take(file, begin, length, number)` for each line of `texts` that is not empty, its line
// end (LF or CR LF) left out.
template <typename Take>
void for_each_line(const std::vector<std::string> &texts, Take take) {
  for (uint32_t f = 0; f < texts.size(); ++f) {
    const std::string &text = texts[f];
    size_t number = 0;
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      const size_t begin = at;
      size_t length = end - at;
      at = end + 1;
      ++number;
      if (length > 0 && text[begin + length - 1] == '\r') --length;
      if (length > 0 && !take(f, begin, length, number)) return;
    }
  }
}

// Each process's lines are in the local time of its sessions: the offset its opens give, and
// before its first open the first one it gives anywhere (none: UTC). This is that first one,
// found from the open lines alone.
std::map<uint32_t, int> first_offsets(const std::vector<std::string> &texts);

}  // namespace pdvkit_cli

#endif  // PDVKIT_TOOLS_PDVKIT_TRACE_VIEW_TRACE_TEXT_H_
