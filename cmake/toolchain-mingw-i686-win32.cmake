# The shipped 32-bit DLL: mingw-w64 i686 with the win32 thread model, whose C and C++ runtime needs
# nothing that Windows XP lacks. Everything else is as in toolchain-mingw-i686.cmake.

set(PDVKIT_MINGW_THREAD_MODEL win32)
include("${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-i686.cmake")
