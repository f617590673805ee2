# What is installed besides the targets, and the packages made from it:
# - the public headers;
# - the CMake package (find_package(pdvkit) gives pdvkit::pdvkit), in the build tree as well as
#   in the installed one, and pdvkit.pc for pkg-config; both find everything relative to
#   themselves, so an installed tree can be moved, except the .debs' pdvkit.pc, which names
#   /usr as a distribution's does;
# - with PDVKIT_DEBIAN_PACKAGES, the Debian files of each package (copyright, changelog, the
#   documentation) and the CPack settings of Debian's split: libpdvkit0 (component runtime) with
#   libpdvkit0-dbgsym, libpdvkit-dev (development), pdvkit-tools (tools) and the bindings'
#   libpdvkit-java and python3-pdvkit (cmake/pdvkit_debian_bindings.cmake), each with
#   PDVKIT_MAINTAINER as its maintainer and the MIT licence of LICENSE in its copyright file.
#   They link the C++ runtime dynamically, so that file names no other licence. scripts/package
#   builds them, and gives them what CPack cannot: Multi-Arch, the symbols file, sections
#   stripped as Debian strips them.
# The version everywhere is project(VERSION).

include(CMakePackageConfigHelpers)

install(DIRECTORY "${PROJECT_SOURCE_DIR}/include/pdvkit"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}" COMPONENT development
  FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp")

set(pdvkit_cmake_dir "${CMAKE_INSTALL_LIBDIR}/cmake/pdvkit")
install(EXPORT pdvkitTargets NAMESPACE pdvkit:: FILE pdvkitTargets.cmake
  DESTINATION "${pdvkit_cmake_dir}" COMPONENT development)
export(EXPORT pdvkitTargets NAMESPACE pdvkit:: FILE "${PROJECT_BINARY_DIR}/pdvkitTargets.cmake")
# The shared library's major version is its compatibility, as the SONAME says.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/pdvkitConfigVersion.cmake"
  VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMajorVersion)
configure_file("${CMAKE_CURRENT_LIST_DIR}/pdvkitConfig.cmake" "${PROJECT_BINARY_DIR}/pdvkitConfig.cmake"
  COPYONLY)
install(FILES "${PROJECT_BINARY_DIR}/pdvkitConfig.cmake" "${PROJECT_BINARY_DIR}/pdvkitConfigVersion.cmake"
  DESTINATION "${pdvkit_cmake_dir}" COMPONENT development)

if(NOT WIN32)
  set(pdvkit_pc_dir "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
  # A distribution's .pc names its prefix, so that pkg-config leaves out the system's own folders
  # (just -lpdvkit); a tree that may be moved (the portable tarball) finds it from the file.
  if(PDVKIT_DEBIAN_PACKAGES)
    set(pdvkit_pc_prefix "${CMAKE_INSTALL_PREFIX}")
  else()
    file(RELATIVE_PATH pdvkit_pc_to_prefix "${CMAKE_INSTALL_PREFIX}/${pdvkit_pc_dir}" "${CMAKE_INSTALL_PREFIX}")
    string(REGEX REPLACE "/$" "" pdvkit_pc_to_prefix "${pdvkit_pc_to_prefix}")
    set(pdvkit_pc_prefix "\${pcfiledir}/${pdvkit_pc_to_prefix}")
  endif()
  file(RELATIVE_PATH pdvkit_prefix_to_lib "${CMAKE_INSTALL_PREFIX}" "${CMAKE_INSTALL_FULL_LIBDIR}")
  file(RELATIVE_PATH pdvkit_prefix_to_include "${CMAKE_INSTALL_PREFIX}" "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
  configure_file("${CMAKE_CURRENT_LIST_DIR}/pdvkit.pc.in" "${PROJECT_BINARY_DIR}/pdvkit.pc" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/pdvkit.pc" DESTINATION "${pdvkit_pc_dir}" COMPONENT development)
endif()

set(CPACK_PACKAGE_NAME pdvkit)
set(CPACK_PACKAGE_VENDOR "The pdvkit authors")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")

if(TARGET pdvkit_kit)
  # The Windows kit (cmake/pdvkit_windows_kit.cmake), zipped in a folder of the zip's own name.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL kit)
  set(CPACK_COMPONENTS_GROUPING IGNORE)
  set(CPACK_ARCHIVE_KIT_FILE_NAME "pdvkit-${PROJECT_VERSION}-${PDVKIT_KIT_ARCH}")
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  include(CPack)
  return()
endif()

option(PDVKIT_DEBIAN_PACKAGES "Install the Debian files of each package and set up CPack's DEB split" OFF)
if(NOT PDVKIT_DEBIAN_PACKAGES)
  return()
endif()

set(pdvkit_packages runtime libpdvkit${PROJECT_VERSION_MAJOR} development libpdvkit-dev tools pdvkit-tools)
# The changelog's date is the release's: SOURCE_DATE_EPOCH when set (scripts/package sets it to the
# last commit's time), so that the same commit gives the same packages.
string(TIMESTAMP pdvkit_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file("${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in" "${PROJECT_BINARY_DIR}/debian/changelog" @ONLY)
configure_file("${CMAKE_CURRENT_LIST_DIR}/debian/copyright" "${PROJECT_BINARY_DIR}/debian/copyright" @ONLY)
find_program(PDVKIT_GZIP gzip REQUIRED)
add_custom_command(OUTPUT "${PROJECT_BINARY_DIR}/debian/changelog.gz"
  COMMAND "${PDVKIT_GZIP}" -9nkf "${PROJECT_BINARY_DIR}/debian/changelog"
  DEPENDS "${PROJECT_BINARY_DIR}/debian/changelog"
  COMMENT "Compressing the Debian changelog"
  VERBATIM)
add_custom_target(pdvkit_debian_changelog ALL DEPENDS "${PROJECT_BINARY_DIR}/debian/changelog.gz")
# The documentation a till reads offline, gzip -9n as Debian wants files over 4 kB: without a
# name or a time in them, so that every architecture's copy is the same bytes (Multi-Arch).
set(pdvkit_docs "")
foreach(doc README.md docs/pinpad.md docs/keyboard.md)
  get_filename_component(name "${doc}" NAME)
  set(compressed "${PROJECT_BINARY_DIR}/debian/doc/${name}.gz")
  add_custom_command(OUTPUT "${compressed}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/debian/doc"
    COMMAND "${PDVKIT_GZIP}" -9n -c "${PROJECT_SOURCE_DIR}/${doc}" > "${compressed}"
    DEPENDS "${PROJECT_SOURCE_DIR}/${doc}"
    COMMENT "Compressing ${doc} for the packages")
  list(APPEND pdvkit_docs "${compressed}")
endforeach()
add_custom_target(pdvkit_debian_docs ALL DEPENDS ${pdvkit_docs})
# What each package documents: the library's gives the README and the pad; the tools' the pad
# (pinpad-sim and `pdvkit pinpad`); the development package the host examples.
# The screenshot that pinpad.md shows sits beside it, as it is (a PNG is compressed already).
set(pdvkit_timeline "${PROJECT_SOURCE_DIR}/docs/trace-timeline.png")
set(pdvkit_docs_runtime ${pdvkit_docs} "${pdvkit_timeline}")
set(pdvkit_docs_tools "${PROJECT_BINARY_DIR}/debian/doc/README.md.gz"
                      "${PROJECT_BINARY_DIR}/debian/doc/pinpad.md.gz" "${pdvkit_timeline}")
set(pdvkit_docs_development "${PROJECT_BINARY_DIR}/debian/doc/README.md.gz")
install(FILES "${PROJECT_SOURCE_DIR}/examples/c/pdvkit_example.c"
              "${PROJECT_SOURCE_DIR}/examples/python/pdvkit_example.py"
  DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/libpdvkit-dev/examples" COMPONENT development)
# IsNT is a name of the library's interface, not a misspelt word.
install(FILES "${CMAKE_CURRENT_LIST_DIR}/debian/libpdvkit0.lintian-overrides"
  DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides" RENAME libpdvkit0 COMPONENT runtime)

# The bindings' packages, and the binding sources in the development package.
include("${CMAKE_CURRENT_LIST_DIR}/pdvkit_debian_bindings.cmake")

while(pdvkit_packages)
  list(POP_FRONT pdvkit_packages component package)
  install(FILES "${PROJECT_BINARY_DIR}/debian/copyright" "${PROJECT_BINARY_DIR}/debian/changelog.gz"
                ${pdvkit_docs_${component}}
    DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}" COMPONENT ${component})
  string(TOUPPER "${component}" upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME "${package}")
endwhile()

set(CPACK_PACKAGE_CONTACT "${PDVKIT_MAINTAINER}")
set(CPACK_GENERATOR DEB)
set(CPACK_COMPONENTS_ALL runtime development tools ${pdvkit_binding_components})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE pdvkit)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# CPack strips the library once it has split out its debug information (libpdvkit0-dbgsym);
# scripts/package strips every binary as Debian does.
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps finds libpdvkit.so.0 in the build tree; the dependency on it is written out
# below, since no installed package provides it yet.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${PROJECT_BINARY_DIR}/src/exports")

set(pdvkit_runtime "libpdvkit${PROJECT_VERSION_MAJOR}")
# Each package's description below starts with its own synopsis line, so CPack must not put the
# project's description before it: it leaves out a summary equal to its own default.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
# A shlibs file for the library's package (only that one holds a shared library).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# libpdvkit0-dbgsym: the library's debug information, found by gdb through the build id
# (/usr/lib/debug/.build-id/NN/REST.debug).
set(CPACK_DEBIAN_RUNTIME_DEBUGINFO_PACKAGE ON)
# The loader's cache is refreshed by a trigger. CPack also writes a postinst and a postrm that
# run ldconfig themselves; scripts/package takes those two out of the package.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA "${CMAKE_CURRENT_LIST_DIR}/debian/triggers")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "PIN pad link and Brazilian retail routines (shared library)
pdvkit drives a PIN pad on a serial port (reader thread, framed packets with
check character, ACK/NAK and retries) and offers the routines of Brazilian
retail software: money amounts typed, masked and written out in Portuguese
words, CPF/CNPJ check digits, string editing, hex/BCD and keyboard injection.

This package holds the shared library that point-of-sale programs load.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${pdvkit_runtime} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "PIN pad link and Brazilian retail routines (development files)
pdvkit drives a PIN pad on a serial port and offers the routines of Brazilian
retail software (amounts in words, CPF/CNPJ check digits, string editing).

This package holds the C and C++ headers, the development link, the CMake
package (find_package(pdvkit) gives pdvkit::pdvkit) and pdvkit.pc for
pkg-config.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
# As the shlibs file of libpdvkit0 would have it.
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${pdvkit_runtime} (>= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "PIN pad link and Brazilian retail routines (command-line tools)
pdvkit drives a PIN pad on a serial port and offers the routines of Brazilian
retail software (amounts in words, CPF/CNPJ check digits, string editing).

This package holds the pdvkit command, which gives the library's routines and
PIN pad exchanges at the shell, and pinpad-sim, a virtual PIN pad on a
pseudo-terminal for testing point-of-sale programs without the hardware.")

include(CPack)
