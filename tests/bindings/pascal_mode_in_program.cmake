# Builds bindings/pascal/tests/mode_in_program.pas without -M (its mode is in its own file only),
# runs it against a virtual pad with the pad's trace on, and checks the command's bytes on the
# line: 'Zação' in Latin-1.
#   -DFPC=... -DSOURCE_DIR (the tree) -DOUT_DIR -DLIBRARY (the built library) -DSIM
file(REMOVE_RECURSE "${OUT_DIR}")
file(MAKE_DIRECTORY "${OUT_DIR}/units")
get_filename_component(build_lib_dir "${LIBRARY}" DIRECTORY)
execute_process(
  COMMAND "${FPC}" -vw -Sew -vm4104,4105 "-Fu${SOURCE_DIR}/bindings/pascal" "-FU${OUT_DIR}/units"
          "-Fl${build_lib_dir}" "-o${OUT_DIR}/mode_in_program"
          "${SOURCE_DIR}/bindings/pascal/tests/mode_in_program.pas"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "fpc of mode_in_program.pas failed (${status})")
endif()
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env "LD_LIBRARY_PATH=${build_lib_dir}"
          "${SIM}" --port 56 --trace --reply Za=OK -- "${OUT_DIR}/mode_in_program"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE trace)
message("${output}${trace}")
string(REGEX MATCH "host > pad  [0-9a-f ]*  STX" sent "${trace}")
if(NOT sent STREQUAL "host > pad  02 5a 61 e7 e3 6f 03 53  STX")
  message(FATAL_ERROR "the command went out as '${sent}', not 02 5a 61 e7 e3 6f 03 53 (Latin-1)")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mode_in_program failed (${status})")
endif()
