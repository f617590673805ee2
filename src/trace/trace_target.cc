// The trace file a host named from inside the program, or the environment's.
#include "trace/trace_target.h"

#include <string.h>

#include <atomic>

#include "platform/platform.h"
#include "platform/trace_file.h"

namespace pdvkit {
namespace trace {
namespace {

enum class Source { kEnvironment, kFile, kOff };

// The setting, guarded by a spin lock: it is read once for each port that opens and written
// rarely, each time for the copy of one path, and a lock object would have to be made before the
// first use from any thread. Constant-initialised.
std::atomic_flag g_busy = ATOMIC_FLAG_INIT;
Source g_source = Source::kEnvironment;
char g_path[kMaxTracePath];

class Hold {
 public:
  Hold() {
    while (g_busy.test_and_set(std::memory_order_acquire)) platform::system_sleep_ms(0);
  }
  ~Hold() { g_busy.clear(std::memory_order_release); }
  Hold(const Hold &) = delete;
  Hold &operator=(const Hold &) = delete;
};

}  // namespace

uint32_t set_trace_target(const char *path) {
  if (path == nullptr) {
    Hold hold;
    g_source = Source::kOff;
    return 0;
  }
  char absolute[kMaxTracePath];
  // An empty path is left to the system, which refuses it with its own code.
  const bool empty = path[0] == '\0';
  if (!empty && !platform::absolute_path(path, absolute, sizeof absolute)) {
    return platform::path_too_long_error();
  }
  const platform::TraceFileOpen opened = platform::open_trace_file_checked(empty ? "" : absolute);
  if (opened.file == nullptr) return platform::trace_file_open_error(opened);
  platform::close_trace_file(opened.file);
  Hold hold;
  memcpy(g_path, absolute, strlen(absolute) + 1);
  g_source = Source::kFile;
  return 0;
}

bool trace_target(char *out, size_t size) {
  {
    Hold hold;
    if (g_source == Source::kOff) return false;
    if (g_source == Source::kFile) {
      const size_t length = strlen(g_path);
      if (length >= size) return false;
      memcpy(out, g_path, length + 1);
      return true;
    }
  }
  return platform::read_environment("PDVKIT_TRACE", out, size);
}

}  // namespace trace
}  // namespace pdvkit
