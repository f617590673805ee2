// Puts the line trace in the transport's one decorator hook while the library loads. It only
// stores a function pointer: no thread, no file, no look at the environment until a port opens.
#include "trace/traced_device.h"
#include "transport/device_decorator.h"

namespace {

struct TraceInstaller {
  TraceInstaller() { pdvkit::transport::install_device_decorator(pdvkit::trace::trace_device); }
};

const TraceInstaller kInstallTrace;

}  // namespace
