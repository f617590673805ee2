// The DLL's entry point. Loading starts nothing and unloading closes nothing: there is no thread,
// port or pad until the host asks for one, and the host closes what it opened.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}
