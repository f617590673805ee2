// Keyboard injection on Windows: the system input stream takes each event as it comes.
#include "platform/platform.h"
#include "platform/win32/win32.h"

namespace pdvkit {
namespace platform {

void inject_key(uint8_t code, bool key_up) {
  keybd_event(code, 0, key_up ? KEYEVENTF_KEYUP : 0, 0);
}

// keybd_event queues each event at once; there is nothing to flush.
void keys_done() {}

}  // namespace platform
}  // namespace pdvkit
