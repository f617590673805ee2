/* A DLL that looks up by name a function Windows XP's setupapi.dll lacks, for the check of the
 * names a DLL loads at run time to refuse. */
#include <windows.h>

__declspec(dllexport) FARPROC setupapi_probe_lookup(void) {
  HMODULE setupapi = LoadLibraryA("setupapi.dll");
  return setupapi != NULL ? GetProcAddress(setupapi, "SetupDiGetDevicePropertyW") : NULL;
}
