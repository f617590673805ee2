# The shipped 64-bit DLL: mingw-w64 x86_64 with the win32 thread model, whose C and C++ runtime is
# built on Win32 calls alone (no winpthread). Everything else is as in toolchain-mingw-x86_64.cmake.

set(PDVKIT_MINGW_THREAD_MODEL win32)
include("${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-x86_64.cmake")
