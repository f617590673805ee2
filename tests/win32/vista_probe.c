/* A DLL that imports a function Windows XP lacks, for the import check to refuse. */
#include <windows.h>

__declspec(dllexport) ULONGLONG vista_probe_ticks(void) {
  return GetTickCount64();
}
