# The Windows kit of a shipped DLL build (win32 thread model): included by src/exports on Windows,
# after the DLL and its .def are defined. Target pdvkit_kit makes, in src/exports/kit/:
#   pdvkit.dll                              the DLL stripped, with a debug link to the file below
#   pdvkit-X.Y.Z-win32.dll.debug (or win64) the DLL's debug information, for reading a crash
#   pdvkit.lib                              the import library in COFF form (llvm-dlltool)
# tools/pdvkit adds, when the CLI is built (PDVKIT_BUILD_TOOLS):
#   pdvkit.exe                              the CLI stripped, with a debug link to the file below
#   pdvkit-X.Y.Z-win32.exe.debug (or win64) the CLI's debug information
# The install component "kit" lays it out with the mingw import library (libpdvkit.dll.a), the
# .def, the headers, the Pascal unit and the C# file with bindings/README.md, README.txt,
# LICENSE.txt and pinpad.txt (docs/pinpad.md); CPack zips that as pdvkit-X.Y.Z-win32.zip (or win64): scripts/package.

option(PDVKIT_WINDOWS_KIT "Make the Windows kit of the shipped DLL (needs llvm-dlltool)" ON)
if(NOT PDVKIT_WINDOWS_KIT OR PDVKIT_MINGW_THREAD_MODEL STREQUAL "posix")
  return()
endif()

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(PDVKIT_KIT_ARCH win64)
  set(kit_machine i386:x86-64)
  set(kit_bits 64)
else()
  set(PDVKIT_KIT_ARCH win32)
  set(kit_machine i386)
  set(kit_bits 32)
endif()
set(PDVKIT_KIT_ARCH "${PDVKIT_KIT_ARCH}" CACHE INTERNAL "win32 or win64: the kit's name")
find_program(PDVKIT_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-16 llvm-dlltool-15 llvm-dlltool-14)
if(NOT PDVKIT_LLVM_DLLTOOL)
  message(WARNING "No Windows kit (target pdvkit_kit): llvm-dlltool, which makes its pdvkit.lib, "
                  "is missing. Install llvm (scripts/install-deps --windows).")
  return()
endif()

set(kit_dir "${CMAKE_CURRENT_BINARY_DIR}/kit")
set(PDVKIT_KIT_DIR "${kit_dir}" CACHE INTERNAL "Where the Windows kit's files are made")
set(kit_debug "pdvkit-${PROJECT_VERSION}-${PDVKIT_KIT_ARCH}.dll.debug")
add_custom_command(
  OUTPUT "${kit_dir}/pdvkit.dll" "${kit_dir}/${kit_debug}" "${kit_dir}/pdvkit.lib"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${kit_dir}"
  COMMAND "${CMAKE_OBJCOPY}" --only-keep-debug "$<TARGET_FILE:pdvkit>" "${kit_dir}/${kit_debug}"
  # The debug link names the file alone: a debugger finds it beside the DLL.
  COMMAND "${CMAKE_OBJCOPY}" --strip-all "--add-gnu-debuglink=${kit_debug}"
          "$<TARGET_FILE:pdvkit>" "${kit_dir}/pdvkit.dll"
  COMMAND "${PDVKIT_LLVM_DLLTOOL}" -m ${kit_machine} -d "${def_file}" -D pdvkit.dll
          -l "${kit_dir}/pdvkit.lib"
  WORKING_DIRECTORY "${kit_dir}"
  DEPENDS pdvkit "${def_file}"
  COMMENT "Windows kit: stripped pdvkit.dll, its debug file, pdvkit.lib"
  VERBATIM)
add_custom_target(pdvkit_kit ALL
  DEPENDS "${kit_dir}/pdvkit.dll" "${kit_dir}/${kit_debug}" "${kit_dir}/pdvkit.lib")

set(kit_title "pdvkit ${PROJECT_VERSION} for ${kit_bits}-bit Windows (${PDVKIT_KIT_ARCH})")
string(LENGTH "${kit_title}" kit_title_length)
string(REPEAT "=" ${kit_title_length} kit_title_rule)
configure_file("${PROJECT_SOURCE_DIR}/cmake/windows/README.txt.in" "${kit_dir}/README.txt" @ONLY
  NEWLINE_STYLE CRLF)
# pdvkit's licence (LICENSE), then those of the GCC and mingw-w64 runtime code that the
# -static link puts into the DLL. NEWLINE_STYLE converts the template's lines, not the line ends
# inside a value put into one.
string(REPLACE "\n" "\r\n" kit_license_text "${pdvkit_license_text}")
string(REPLACE "\n" "\r\n" kit_gcc_runtime_license "${pdvkit_gcc_runtime_license}")
string(REPLACE "\n" "\r\n" kit_mingw_runtime_license "${pdvkit_mingw_runtime_license}")
configure_file("${PROJECT_SOURCE_DIR}/cmake/windows/LICENSE.txt.in" "${kit_dir}/LICENSE.txt" @ONLY
  NEWLINE_STYLE CRLF)
# The pad's document (the statuses, the table of common faults, how to read a trace) as the kit's
# pinpad.txt: Markdown reads as plain text, here with Windows line ends.
file(READ "${PROJECT_SOURCE_DIR}/docs/pinpad.md" kit_pinpad_text)
string(REPLACE "\n" "\r\n" kit_pinpad_text "${kit_pinpad_text}")
file(WRITE "${kit_dir}/pinpad.txt" "${kit_pinpad_text}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/docs/pinpad.md")
install(FILES "${kit_dir}/README.txt" "${kit_dir}/LICENSE.txt" "${kit_dir}/pinpad.txt" DESTINATION .
  COMPONENT kit)
install(FILES "${kit_dir}/pdvkit.dll" DESTINATION bin COMPONENT kit)
install(FILES "${kit_dir}/pdvkit.lib" "$<TARGET_LINKER_FILE:pdvkit>" "${def_file}"
  DESTINATION lib COMPONENT kit)
install(DIRECTORY "${PROJECT_SOURCE_DIR}/include/pdvkit" DESTINATION include COMPONENT kit
  FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp")
# What a Delphi or Free Pascal program and a C# program need besides the DLL, and how each loads
# it.
install(FILES "${PROJECT_SOURCE_DIR}/bindings/pascal/pdvkit.pas" DESTINATION bindings/pascal
  COMPONENT kit)
install(FILES "${PROJECT_SOURCE_DIR}/bindings/csharp/Pdvkit.cs" DESTINATION bindings/csharp
  COMPONENT kit)
install(FILES "${PROJECT_SOURCE_DIR}/bindings/README.md" DESTINATION bindings COMPONENT kit)
