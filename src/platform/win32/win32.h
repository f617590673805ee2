// The Windows SDK, included the same way by every file of the Win32 backend.
#ifndef PDVKIT_PLATFORM_WIN32_WIN32_H_
#define PDVKIT_PLATFORM_WIN32_WIN32_H_

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <stddef.h>
#include <stdint.h>

namespace pdvkit {
namespace platform {

// A system DLL by its full path (the system folder's), or null: the program's own folder,
// searched first for a bare name, may hold a file of that name.
HMODULE load_system_library(const char *name);

// GetProcAddress's result as the function's own type, through the generic function pointer that
// the compiler accepts a cast from. False, leaving `*out`, when `module` is null or lacks it.
template <typename Function>
bool find_function(HMODULE module, const char *name, Function *out) {
  const FARPROC address = module != nullptr ? GetProcAddress(module, name) : nullptr;
  if (address == nullptr) return false;
  *out = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
  return true;
}

// The network name ("rfc2217://HOST:PORT") PDVKIT_COM<port> holds, into `out`; false when it
// holds none (Windows reads the variable for a network name only).
bool network_port_name(uint8_t port, char *out, size_t size);

// True for the errors with which a COM handle's I/O fails once its device has gone.
bool is_removal_error(uint32_t error);

// "\\.\COM<port>" into `out` (`size` bytes): COM10 and above open only through the device
// namespace, so every port is named that way. False when it does not fit.
bool com_device_name(uint8_t port, char *out, size_t size);

// Records the failure of CreateFileA on `name` with `error` (GetLastError), with the reason it
// maps to: a COM port that refuses access is held by another program.
void record_comm_open_failure(const char *name, uint32_t error);

}  // namespace platform
}  // namespace pdvkit

#endif  // PDVKIT_PLATFORM_WIN32_WIN32_H_
