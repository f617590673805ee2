# The portable library: the same objects and exports as libpdvkit.so, with the C++ runtime
# (libstdc++, libgcc) linked in statically and kept local by the same version script, so that it
# needs only libc, libm and the loader. The wheel and the portable tarball carry it; the Debian
# packages keep the shared libstdc++, whose security fixes reach the tills with the system's.
#
#   pdvkit_portable   portable/libpdvkit.so.0 (.so.X.Y.Z) in this folder of the build; not installed
#
# portable/runtime_floor.cc keeps what would raise the glibc floor out of the static runtime;
# scripts/glibc-floor tells the floor a built library needs. Not in sanitized builds, whose
# runtime the host provides, nor on Windows, whose DLL links the runtime statically anyway.
if(WIN32 OR PDVKIT_SANITIZE OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  return()
endif()

add_library(pdvkit_portable SHARED $<TARGET_OBJECTS:pdvkit_objects>
            $<TARGET_OBJECTS:pdvkit_trace_install> ${entry_sources}
            "${CMAKE_CURRENT_SOURCE_DIR}/portable/loaded_object.cc"
            "${CMAKE_CURRENT_SOURCE_DIR}/portable/runtime_floor.cc")
target_link_libraries(pdvkit_portable PRIVATE pdvkit_objects)
set_target_properties(pdvkit_portable PROPERTIES
  OUTPUT_NAME pdvkit
  LIBRARY_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/portable"
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}
  INSTALL_RPATH "")
target_link_options(pdvkit_portable PRIVATE -static-libstdc++ -static-libgcc
  "LINKER:--version-script=${version_script}" "LINKER:--no-undefined")
set_property(TARGET pdvkit_portable APPEND PROPERTY LINK_DEPENDS "${version_script}")
