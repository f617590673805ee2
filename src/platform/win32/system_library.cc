// System DLLs loaded at run time, by full path.
#include <stdio.h>

#include "platform/win32/win32.h"

namespace pdvkit {
namespace platform {

HMODULE load_system_library(const char *name) {
  char path[MAX_PATH];
  const UINT length = GetSystemDirectoryA(path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  const int n = snprintf(path + length, MAX_PATH - length, "\\%s", name);
  if (n <= 0 || static_cast<size_t>(n) >= MAX_PATH - length) return nullptr;
  return LoadLibraryA(path);
}

}  // namespace platform
}  // namespace pdvkit
