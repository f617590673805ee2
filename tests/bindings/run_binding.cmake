# Builds a binding's test program and runs it against the library and three virtual PIN pads: COM51
# answers A1 with OK, COM52 refuses every packet with NAK, COM54 answers A1 with TWO; COM53 names
# no device. The program gets the project version as its argument and reports a failed check with
# a non-zero exit status.
#   -DBINDING=pascal  -DFPC=... -DMODE=fpc|objfpc|delphi
#   -DBINDING=csharp  -DMCS=... -DMONO=...
#   and in both: -DSOURCE_DIR (the tree) -DOUT_DIR -DLIBRARY (the built library) -DSIM -DVERSION
#   -DPYTHON (which makes the fake system tree whose serial ports the program lists)
file(REMOVE_RECURSE "${OUT_DIR}")
file(MAKE_DIRECTORY "${OUT_DIR}/units" "${OUT_DIR}/runtime")
# At run time only libpdvkit.so.0 is there, as an installed runtime package has it: no
# development link to fall back on.
file(COPY_FILE "${LIBRARY}" "${OUT_DIR}/runtime/libpdvkit.so.0")
get_filename_component(build_lib_dir "${LIBRARY}" DIRECTORY)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status})")
  endif()
endfunction()

if(BINDING STREQUAL "pascal")
  # Building links -lpdvkit, which needs the development link of the build tree.
  run("fpc -M${MODE}" "${FPC}" -M${MODE} -vw -Sew "-Fu${SOURCE_DIR}/bindings/pascal"
      "-FU${OUT_DIR}/units" "-Fl${build_lib_dir}" "-o${OUT_DIR}/pdvkit_test"
      "${SOURCE_DIR}/bindings/pascal/tests/pdvkit_test.pas")
  set(program "${OUT_DIR}/pdvkit_test")
elseif(BINDING STREQUAL "csharp")
  # The binding as its own assembly with the dllmap Mono reads beside it, and the test program.
  run("mcs Pdvkit.dll" "${MCS}" -nologo -warnaserror -target:library "-out:${OUT_DIR}/Pdvkit.dll"
      "${SOURCE_DIR}/bindings/csharp/Pdvkit.cs")
  file(COPY_FILE "${SOURCE_DIR}/bindings/csharp/Pdvkit.dll.config" "${OUT_DIR}/Pdvkit.dll.config")
  run("mcs PdvkitTest.exe" "${MCS}" -nologo -warnaserror "-r:${OUT_DIR}/Pdvkit.dll"
      "-out:${OUT_DIR}/PdvkitTest.exe" "${SOURCE_DIR}/bindings/csharp/tests/PdvkitTest.cs")
  set(program "${MONO}" "${OUT_DIR}/PdvkitTest.exe")
else()
  message(FATAL_ERROR "unknown binding '${BINDING}'")
endif()

# The fake system tree whose serial ports the program lists.
run("the fake tree of ports" "${PYTHON}" "${SOURCE_DIR}/tests/ports/fake_tree.py" usual
    "${OUT_DIR}/ports-tree")

run("the ${BINDING} test program"
    "${CMAKE_COMMAND}" -E env --unset=PDVKIT_LIBRARY "LD_LIBRARY_PATH=${OUT_DIR}/runtime"
    "PDVKIT_PORTS_ROOT=${OUT_DIR}/ports-tree" --unset=PDVKIT_COM1
    PDVKIT_COM53=/nonexistent/pdvkit-pad
    "${SIM}" --port 51 --reply A1=OK -- "${SIM}" --port 52 --nak 5 --
    "${SIM}" --port 54 --reply A1=TWO -- ${program} "${VERSION}")
