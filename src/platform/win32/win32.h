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

#endif  // PDVKIT_PLATFORM_WIN32_WIN32_H_
