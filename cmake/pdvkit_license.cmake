# The licence (LICENSE), read once for every package that carries it:
#   pdvkit_license_text     LICENSE as it is, without its last line end (the Windows kits'
#                           LICENSE.txt starts with it)
#   pdvkit_copyright        its copyright line without "Copyright (c)": "YEAR The pdvkit authors"
#   pdvkit_license_dep5     its permission text as the body of a License paragraph of Debian's
#                           copyright format: each line indented by a space, a blank line as " ."
# and the licence of the GCC runtime (libgcc, libstdc++) with its exception, for the packages whose
# library carries that runtime linked in (the Windows kits; the wheel reads the same file):
#   pdvkit_gcc_runtime_license   cmake/gcc_runtime_license.txt without its last line end
# and the licences of the mingw-w64 runtime code that a DLL linked with -static carries (the
# Windows kits; the Windows wheels and the NuGet package read the same file):
#   pdvkit_mingw_runtime_license cmake/mingw_runtime_license.txt without its last line end
# The maintainer the packages name, PDVKIT_MAINTAINER, is set beside project() in CMakeLists.txt.

set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${PROJECT_SOURCE_DIR}/LICENSE")
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" pdvkit_license_text)
if(NOT pdvkit_license_text MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.+[^\n])\n*$")
  message(FATAL_ERROR "LICENSE is not the MIT licence with one copyright line")
endif()
set(pdvkit_copyright "${CMAKE_MATCH_1}")
set(pdvkit_license_dep5 "${CMAKE_MATCH_2}")
string(REPLACE "\n\n" "\n.\n" pdvkit_license_dep5 "${pdvkit_license_dep5}")
string(REPLACE "\n" "\n " pdvkit_license_dep5 " ${pdvkit_license_dep5}")
# The LICENSE ends with a line end; configure_file's templates put their own after the text.
string(REGEX REPLACE "\n+$" "" pdvkit_license_text "${pdvkit_license_text}")

set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${PROJECT_SOURCE_DIR}/cmake/gcc_runtime_license.txt")
file(READ "${PROJECT_SOURCE_DIR}/cmake/gcc_runtime_license.txt" pdvkit_gcc_runtime_license)
string(REGEX REPLACE "\n+$" "" pdvkit_gcc_runtime_license "${pdvkit_gcc_runtime_license}")

set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${PROJECT_SOURCE_DIR}/cmake/mingw_runtime_license.txt")
file(READ "${PROJECT_SOURCE_DIR}/cmake/mingw_runtime_license.txt" pdvkit_mingw_runtime_license)
string(REGEX REPLACE "\n+$" "" pdvkit_mingw_runtime_license "${pdvkit_mingw_runtime_license}")
