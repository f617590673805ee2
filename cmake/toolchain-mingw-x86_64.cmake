# Cross build for 64-bit Windows (x86_64) with Debian's mingw-w64, posix thread model: the test
# build. What is shared with the 32-bit build is in toolchain-mingw.cmake.

set(PDVKIT_MINGW_ARCH x86_64)
include("${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake")
