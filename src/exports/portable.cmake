# The portable library: the same objects and exports as libpdvkit.so, with the C++ runtime
# (libstdc++, libgcc) linked in statically and kept local by the same version script, so that it
# needs only libc, libm and the loader. The wheel and the portable tarball carry it; the Debian
# packages keep the shared libstdc++, whose security fixes reach the tills with the system's.
#
#   pdvkit_portable   portable/libpdvkit.so.0 (.so.X.Y.Z) in this folder of the build
#
# The install component "portable", left out of a plain install (which is the system library's),
# is the tree of the portable tarball (scripts/package): `cmake --install BUILD --component
# portable --prefix DIR` lays out in DIR lib/ (the library and its links, pkgconfig/pdvkit.pc and
# the CMake package, both relative to themselves), include/pdvkit/, README.txt and LICENSE.txt
# (pdvkit's licence, then the GCC runtime's with its exception), share/doc/pdvkit/ the pad's
# document (pinpad.md and the screenshot it shows), which the tools' pages name; tools/portable/
# adds bin/pdvkit, bin/pinpad-sim and their manual pages.
#
# portable/runtime_floor.cc keeps what would raise the glibc floor out of the static runtime;
# scripts/glibc-floor tells the floor a built library needs. Not in sanitized builds, whose
# runtime the host provides, nor on Windows, whose DLL links the runtime statically anyway.
if(WIN32 OR PDVKIT_SANITIZE OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  return()
endif()

# The answer of _dl_find_object from dl_iterate_phdr, which the portable tools need as well
# (tools/portable/): a target of its own, so that they link it rather than compile it again.
add_library(pdvkit_loaded_object OBJECT "${CMAKE_CURRENT_SOURCE_DIR}/portable/loaded_object.cc")
target_include_directories(pdvkit_loaded_object INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/portable")

add_library(pdvkit_portable SHARED $<TARGET_OBJECTS:pdvkit_objects>
            $<TARGET_OBJECTS:pdvkit_trace_install> ${entry_sources}
            $<TARGET_OBJECTS:pdvkit_loaded_object>
            "${CMAKE_CURRENT_SOURCE_DIR}/portable/runtime_floor.cc")
target_link_libraries(pdvkit_portable PRIVATE pdvkit_objects pdvkit_loaded_object)
set_target_properties(pdvkit_portable PROPERTIES
  OUTPUT_NAME pdvkit
  LIBRARY_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/portable"
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}
  INSTALL_RPATH "")
target_link_options(pdvkit_portable PRIVATE -static-libstdc++ -static-libgcc
  "LINKER:--version-script=${version_script}" "LINKER:--no-undefined")
set_property(TARGET pdvkit_portable APPEND PROPERTY LINK_DEPENDS "${version_script}")

# The newest glibc the portable library may need; tests/portable and the tarball's README say it.
set(PDVKIT_PORTABLE_GLIBC 2.34 CACHE INTERNAL "The glibc floor of the portable library")

set_target_properties(pdvkit_portable PROPERTIES EXPORT_NAME pdvkit)
target_include_directories(pdvkit_portable INTERFACE "$<INSTALL_INTERFACE:include>")
install(TARGETS pdvkit_portable EXPORT pdvkitPortableTargets
  LIBRARY DESTINATION lib COMPONENT portable NAMELINK_COMPONENT portable EXCLUDE_FROM_ALL)
install(EXPORT pdvkitPortableTargets NAMESPACE pdvkit:: FILE pdvkitTargets.cmake
  DESTINATION lib/cmake/pdvkit COMPONENT portable EXCLUDE_FROM_ALL)
# pdvkitConfig.cmake and its version file are the ones of the system install
# (cmake/pdvkit_package.cmake writes them later in the configure).
install(FILES "${PROJECT_BINARY_DIR}/pdvkitConfig.cmake" "${PROJECT_BINARY_DIR}/pdvkitConfigVersion.cmake"
  DESTINATION lib/cmake/pdvkit COMPONENT portable EXCLUDE_FROM_ALL)
install(DIRECTORY "${PROJECT_SOURCE_DIR}/include/pdvkit" DESTINATION include COMPONENT portable
  EXCLUDE_FROM_ALL FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp")

function(pdvkit_portable_files)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/portable")
  set(pdvkit_pc_prefix "\${pcfiledir}/../..")  # the tarball may be unpacked anywhere
  set(pdvkit_prefix_to_lib lib)
  set(pdvkit_prefix_to_include include)
  configure_file("${PROJECT_SOURCE_DIR}/cmake/pdvkit.pc.in" "${dir}/pdvkit.pc" @ONLY)
  set(portable_title "pdvkit ${PROJECT_VERSION} for 64-bit x86 Linux, glibc ${PDVKIT_PORTABLE_GLIBC} or later")
  string(LENGTH "${portable_title}" length)
  string(REPEAT "=" ${length} portable_title_rule)
  configure_file("${PROJECT_SOURCE_DIR}/cmake/portable/README.txt.in" "${dir}/README.txt" @ONLY)
  set(portable_linked_title "Linked into lib/libpdvkit.so.${PROJECT_VERSION}, bin/pdvkit and bin/pinpad-sim")
  string(LENGTH "${portable_linked_title}" length)
  string(REPEAT "=" ${length} portable_linked_rule)
  configure_file("${PROJECT_SOURCE_DIR}/cmake/portable/LICENSE.txt.in" "${dir}/LICENSE.txt" @ONLY)
  install(FILES "${dir}/pdvkit.pc" DESTINATION lib/pkgconfig COMPONENT portable EXCLUDE_FROM_ALL)
  install(FILES "${dir}/README.txt" "${dir}/LICENSE.txt" DESTINATION . COMPONENT portable
    EXCLUDE_FROM_ALL)
  # As the tree has them: a till without a Markdown viewer still reads the text as it is.
  install(FILES "${PROJECT_SOURCE_DIR}/docs/pinpad.md"
                "${PROJECT_SOURCE_DIR}/docs/trace-timeline.png"
    DESTINATION share/doc/pdvkit COMPONENT portable EXCLUDE_FROM_ALL)
endfunction()
pdvkit_portable_files()
