// The lines of trace files as the viewer reads them.
#include "trace_view/trace_text.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "common/trace_lines.h"
#include "trace_view/trace_model.h"

namespace pdvkit_cli {

using pdvkit_tools::TraceKind;
using pdvkit_tools::TraceLineView;

std::vector<std::string> trace_files_for(const std::vector<std::string> &paths) {
  std::vector<std::string> files;
  for (const std::string &path : paths) {
    const std::string rotated = path + ".1";
    struct stat st;
    const bool given = std::find(paths.begin(), paths.end(), rotated) != paths.end();
    if (!given && stat(rotated.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        std::find(files.begin(), files.end(), rotated) == files.end()) {
      files.push_back(rotated);
    }
    if (std::find(files.begin(), files.end(), path) == files.end()) files.push_back(path);
  }
  return files;
}

std::map<uint32_t, int> first_offsets(const std::vector<std::string> &texts) {
  // A searcher that skips ahead: the blanks the marker begins with are on every line.
  static const std::string kOpen = "  open  ok  ";
  const std::boyer_moore_horspool_searcher<std::string::const_iterator> searcher(kOpen.begin(),
                                                                                 kOpen.end());
  std::map<uint32_t, int> first;
  TraceLineView parsed;
  for (const std::string &text : texts) {
    const auto next = [&](size_t from) {
      const auto found =
          std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), searcher);
      return found == text.end() ? std::string::npos : static_cast<size_t>(found - text.begin());
    };
    for (size_t at = next(0); at != std::string::npos; at = next(at + 1)) {
      const size_t begin = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      if (end > begin && text[end - 1] == '\r') --end;
      if (pdvkit_tools::parse_trace_line(std::string_view(text).substr(begin, end - begin),
                                         &parsed) &&
          parsed.kind == TraceKind::kOpen && parsed.has_utc_offset) {
        first.emplace(parsed.pid, parsed.utc_offset_min);
      }
    }
  }
  return first;
}

}  // namespace pdvkit_cli
