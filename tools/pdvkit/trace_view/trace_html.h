// The trace as one self-contained HTML page: a timeline of each port's host and pad lanes, the
// summary as a table and the list of exchanges.
#ifndef PDVKIT_TOOLS_PDVKIT_TRACE_VIEW_TRACE_HTML_H_
#define PDVKIT_TOOLS_PDVKIT_TRACE_VIEW_TRACE_HTML_H_

#include <functional>
#include <string>

#include "trace_view/trace_model.h"

namespace pdvkit_cli {

// The page. It loads nothing: its style, script and data are inside it.
std::string trace_html(const TraceModel &model);

// The version of the document below, its "format" key: raised at each change a consumer must know
// of. 2: "format" itself, the times in ISO 8601 with their UTC offset, "status" a number beside
// "status_name", the fault kind no_answer_after_ack.
constexpr int kTraceJsonFormat = 2;

// Writes the JSON document of `pdvkit trace --json` through `write`, in pieces: a trace of
// thousands of exchanges is never held whole.
void write_trace_json(const TraceModel &model,
                      const std::function<void(const std::string &piece)> &write);

}  // namespace pdvkit_cli

#endif  // PDVKIT_TOOLS_PDVKIT_TRACE_VIEW_TRACE_HTML_H_
