# Where things are installed (GNUInstallDirs), and how the installed programs find the library.
# Included before the targets are made, since a target takes its install RPATH when it is made.

include(GNUInstallDirs)

# The installed CLI and pinpad-sim find libpdvkit through a path relative to themselves, so that
# an installed tree still works when it is moved. Where the library lands in a folder the system
# loader searches anyway (/usr/lib/<multiarch>, as in the Debian packages), they carry no path.
file(RELATIVE_PATH pdvkit_bin_to_lib "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBDIR}")
list(FIND CMAKE_C_IMPLICIT_LINK_DIRECTORIES "${CMAKE_INSTALL_FULL_LIBDIR}" pdvkit_libdir_is_system)
if(NOT WIN32 AND pdvkit_libdir_is_system EQUAL -1)
  if(pdvkit_bin_to_lib STREQUAL "")
    set(CMAKE_INSTALL_RPATH "$ORIGIN")
  else()
    set(CMAKE_INSTALL_RPATH "$ORIGIN/${pdvkit_bin_to_lib}")
  endif()
endif()
