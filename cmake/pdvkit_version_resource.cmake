# pdvkit_version_resource(TARGET FILE_NAME DESCRIPTION): gives a Windows target a VERSIONINFO
# resource (cmake/windows/version.rc.in), compiled by the mingw windres: FileVersion and
# ProductVersion from project(VERSION) (FILEVERSION X.Y.Z.0), the file's description, its names,
# and the copyright line of LICENSE with its licence. A DLL is marked VFT_DLL, a program VFT_APP.
function(pdvkit_version_resource target file_name description)
  set(rc_file_name "${file_name}")
  set(rc_description "${description}")
  get_filename_component(rc_internal_name "${file_name}" NAME_WE)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    set(rc_file_type VFT_DLL)
  else()
    set(rc_file_type VFT_APP)
  endif()
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/windows/version.rc.in" "${rc}" @ONLY)
  target_sources(${target} PRIVATE "${rc}")
endfunction()
