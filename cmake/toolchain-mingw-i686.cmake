# Cross build for 32-bit Windows with Debian's mingw-w64 (i686). Test programs run under Wine
# through CTest.
#
# Debian ships two variants of each compiler. The posix thread model gives the C++ runtime
# std::thread and std::mutex (the test programs need them), through the static winpthread library,
# which imports GetTickCount64 and so needs Windows Vista. The win32 thread model builds the C++
# runtime on Win32 calls alone, with no std::thread: the shipped DLL uses it
# (toolchain-mingw-i686-win32.cmake), so that it loads on Windows XP. The library itself makes
# its threads and locks with Win32 calls and needs neither.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

if(NOT PDVKIT_MINGW_THREAD_MODEL)
  set(PDVKIT_MINGW_THREAD_MODEL posix)
endif()
set(mingw_prefix i686-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_prefix}-gcc-${PDVKIT_MINGW_THREAD_MODEL})
set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-${PDVKIT_MINGW_THREAD_MODEL})
set(CMAKE_RC_COMPILER ${mingw_prefix}-windres)
set(CMAKE_AR ${mingw_prefix}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${mingw_prefix}-ranlib CACHE FILEPATH "")
set(CMAKE_NM ${mingw_prefix}-nm CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${mingw_prefix}-objdump CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every Windows program the build runs (test discovery, CTest) goes through Wine, with a private
# prefix inside the build tree and Wine's own chatter off. The wrapper makes the prefix on first
# use, once, even when several programs start at the same time.
set(PDVKIT_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix for the Windows tests")
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/../tests/win32/wine-run.sh;${PDVKIT_WINEPREFIX}")
