# Cross build for 32-bit Windows (i686) with Debian's mingw-w64, posix thread model: the test
# build. What is shared with the 64-bit build is in toolchain-mingw.cmake.

set(PDVKIT_MINGW_ARCH i686)
include("${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake")
