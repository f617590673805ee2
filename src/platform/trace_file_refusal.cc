// The reasons a trace file is refused, in words, the same on every system.
#include "platform/trace_file.h"

namespace pdvkit {
namespace platform {

const char *trace_file_refusal_text(TraceFileRefusal refusal) {
  switch (refusal) {
    case TraceFileRefusal::kNone:
      return "opened";
    case TraceFileRefusal::kCannotOpen:
      return "cannot be opened";
    case TraceFileRefusal::kNotRegularFile:
      return "is not a plain file";
    case TraceFileRefusal::kLink:
      return "is a link, or a file with a second name";
    case TraceFileRefusal::kOwnedByOther:
      return "belongs to another user";
    case TraceFileRefusal::kWritableByOthers:
      return "may be written by other users";
    case TraceFileRefusal::kNetworkOrDevicePath:
      return "is a network or device path";
  }
  return "cannot be opened";
}

}  // namespace platform
}  // namespace pdvkit
