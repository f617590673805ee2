# Cross build for Windows with Debian's mingw-w64, shared by the toolchain files of each processor
# (toolchain-mingw-i686.cmake, toolchain-mingw-x86_64.cmake), which set PDVKIT_MINGW_ARCH and
# include this one. Test programs run under Wine through CTest.
#
# Debian ships two variants of each compiler. The posix thread model gives the C++ runtime
# std::thread and std::mutex (the test programs need them), through the static winpthread library,
# which imports GetTickCount64 and so needs Windows Vista. The win32 thread model builds the C++
# runtime on Win32 calls alone, with no std::thread: the shipped DLLs use it
# (toolchain-mingw-<arch>-win32.cmake), so that the 32-bit one loads on Windows XP and neither
# carries winpthread. The library itself makes its threads and locks with Win32 calls and needs
# neither.

if(NOT PDVKIT_MINGW_ARCH MATCHES "^(i686|x86_64)$")
  message(FATAL_ERROR "PDVKIT_MINGW_ARCH must be i686 or x86_64: use toolchain-mingw-<arch>.cmake")
endif()

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${PDVKIT_MINGW_ARCH})

if(NOT PDVKIT_MINGW_THREAD_MODEL)
  set(PDVKIT_MINGW_THREAD_MODEL posix)
endif()
set(mingw_prefix ${PDVKIT_MINGW_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_prefix}-gcc-${PDVKIT_MINGW_THREAD_MODEL})
set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-${PDVKIT_MINGW_THREAD_MODEL})
set(CMAKE_RC_COMPILER ${mingw_prefix}-windres)
set(CMAKE_AR ${mingw_prefix}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${mingw_prefix}-ranlib CACHE FILEPATH "")
set(CMAKE_NM ${mingw_prefix}-nm CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${mingw_prefix}-objdump CACHE FILEPATH "")
set(CMAKE_OBJCOPY ${mingw_prefix}-objcopy CACHE FILEPATH "")
set(CMAKE_STRIP ${mingw_prefix}-strip CACHE FILEPATH "")
set(CMAKE_DLLTOOL ${mingw_prefix}-dlltool CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The DLL the tests of the DLL itself run against is built as it ships, with this toolchain's
# win32 thread model twin.
set(PDVKIT_SHIPPED_TOOLCHAIN
    "${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-${PDVKIT_MINGW_ARCH}-win32.cmake")

# Every Windows program the build runs (test discovery, CTest) goes through Wine, with a private
# prefix inside the build tree and Wine's own chatter off. The wrapper makes the prefix on first
# use, once, even when several programs start at the same time; a 32-bit build gets a 32-bit
# prefix, a 64-bit build a 64-bit one (which runs 32-bit programs as well).
if(PDVKIT_MINGW_ARCH STREQUAL "x86_64")
  set(PDVKIT_WINEARCH win64)
else()
  set(PDVKIT_WINEARCH win32)
endif()
set(PDVKIT_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix for the Windows tests")
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/../tests/win32/wine-run.sh;--arch=${PDVKIT_WINEARCH};${PDVKIT_WINEPREFIX}")
