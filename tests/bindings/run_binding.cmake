# Builds a binding's test program and runs it against the library and four virtual PIN pads: COM51
# answers A1 with OK, COM52 refuses every packet with NAK, COM54 answers A1 with TWO, COM55
# acknowledges A1 and never answers; COM53 names no device. The program gets the project version
# as its argument and reports a failed check with a non-zero exit status.
#   -DBINDING=pascal  -DFPC=... -DMODE=fpc|objfpc|delphi|delphiunicode [-DDYNAMIC=ON]
#   -DBINDING=csharp  -DMCS=... -DMONO=...
#   -DBINDING=java    -DJAVA=... -DJAVAC=... -DJNA_JAR=... -DBASH=...
#   and in each: -DSOURCE_DIR (the tree) -DOUT_DIR -DLIBRARY (the built library) -DSIM -DVERSION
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
  # Linked, the build needs the development link of the build tree (-lpdvkit). Loaded at the first
  # call (-dPDVKIT_DYNAMIC), it is built with no library in reach: a program that needed one at
  # link time would not build. Free Pascal's SysUtils is written for AnsiString, so a program that
  # mixes string types warns of each implicit conversion (4104, 4105): the test mixes them on
  # purpose, and every other warning is an error.
  set(fpc_args -M${MODE} -vw -Sew -vm4104,4105 "-Fu${SOURCE_DIR}/bindings/pascal"
      "-Fu${SOURCE_DIR}/bindings/pascal/tests" "-FU${OUT_DIR}/units" "-o${OUT_DIR}/pdvkit_test")
  if(DYNAMIC)
    list(APPEND fpc_args -dPDVKIT_DYNAMIC)
  else()
    list(APPEND fpc_args "-Fl${build_lib_dir}")
  endif()
  run("fpc -M${MODE}" "${FPC}" ${fpc_args} "${SOURCE_DIR}/bindings/pascal/tests/pdvkit_test.pas")
  set(program "${OUT_DIR}/pdvkit_test")
elseif(BINDING STREQUAL "csharp")
  # The binding as its own assembly with the dllmap Mono reads beside it, and the test program.
  # -doc: makes a missing XML comment on a public member an error (CS1591); the test then checks
  # the file. The binding also builds as C# 6.
  run("mcs Pdvkit.dll" "${MCS}" -nologo -warnaserror -target:library "-out:${OUT_DIR}/Pdvkit.dll"
      "-doc:${OUT_DIR}/Pdvkit.xml" "${SOURCE_DIR}/bindings/csharp/Pdvkit.cs")
  run("mcs -langversion:6" "${MCS}" -nologo -warnaserror -langversion:6 -target:library
      "-out:${OUT_DIR}/Pdvkit6.dll" "-doc:${OUT_DIR}/Pdvkit6.xml"
      "${SOURCE_DIR}/bindings/csharp/Pdvkit.cs")
  file(COPY_FILE "${SOURCE_DIR}/bindings/csharp/Pdvkit.dll.config" "${OUT_DIR}/Pdvkit.dll.config")
  run("mcs PdvkitTest.exe" "${MCS}" -nologo -warnaserror "-r:${OUT_DIR}/Pdvkit.dll"
      "-out:${OUT_DIR}/PdvkitTest.exe" "${SOURCE_DIR}/bindings/csharp/tests/PdvkitTest.cs")
  set(program "${MONO}" "${OUT_DIR}/PdvkitTest.exe")
  set(program_args "${OUT_DIR}/Pdvkit.xml")
elseif(BINDING STREQUAL "java")
  # The pom's version is the library's.
  file(READ "${SOURCE_DIR}/bindings/java/pom.xml" pom)
  string(REGEX MATCH "</modelVersion>[^<]*<groupId>[^<]*</groupId>[^<]*<artifactId>[^<]*</artifactId>[^<]*<version>([^<]*)</version>" found "${pom}")
  if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    message(FATAL_ERROR "bindings/java/pom.xml has version '${CMAKE_MATCH_1}', the library ${VERSION}")
  endif()
  # pdvkit.jar as users get it, and the test program compiled against the jar.
  run("build-jar" "${CMAKE_COMMAND}" -E env "JNA_JAR=${JNA_JAR}" "${BASH}"
      "${SOURCE_DIR}/bindings/java/build-jar" "${OUT_DIR}/pdvkit.jar" "${VERSION}" "${OUT_DIR}")
  # The package is the pom's groupId (bindings/java/java-package); every source declares it.
  execute_process(COMMAND "${BASH}" "${SOURCE_DIR}/bindings/java/java-package"
                  OUTPUT_VARIABLE java_package OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE "." "/" java_folder "${java_package}")
  file(GLOB_RECURSE java_sources "${SOURCE_DIR}/bindings/java/src/*.java"
       "${SOURCE_DIR}/bindings/java/bench/*.java")
  foreach(source IN LISTS java_sources)
    file(STRINGS "${source}" declared REGEX "^package ")
    string(REGEX MATCH "^package ([A-Za-z0-9_.]+)" declared "${declared}")
    if(NOT CMAKE_MATCH_1 STREQUAL java_package)
      message(FATAL_ERROR "${source} declares the package '${CMAKE_MATCH_1}', not "
                          "${java_package} (pom.xml's groupId)")
    endif()
  endforeach()
  # The test program, and the benchmark beside it so that it keeps building (run briefly below).
  file(GLOB java_tests "${SOURCE_DIR}/bindings/java/src/test/java/${java_folder}/*.java"
       "${SOURCE_DIR}/bindings/java/bench/*.java")
  run("javac of the test" "${JAVAC}" --release 8 -Xlint:all -Werror -encoding UTF-8
      -cp "${OUT_DIR}/pdvkit.jar:${JNA_JAR}" -d "${OUT_DIR}/test-classes" ${java_tests})
  run("the Java benchmark, briefly" "${CMAKE_COMMAND}" -E env "PDVKIT_LIBRARY=${LIBRARY}"
      "${JAVA}" -cp "${OUT_DIR}/pdvkit.jar:${JNA_JAR}:${OUT_DIR}/test-classes"
      ${java_package}.CpfBench --brief)
  set(program "${JAVA}" "-Djava.io.tmpdir=${OUT_DIR}"
      -cp "${OUT_DIR}/pdvkit.jar:${JNA_JAR}:${OUT_DIR}/test-classes" ${java_package}.PdvkitTest)
else()
  message(FATAL_ERROR "unknown binding '${BINDING}'")
endif()

# The fake system tree whose serial ports the program lists.
run("the fake tree of ports" "${PYTHON}" "${SOURCE_DIR}/tests/ports/fake_tree.py" usual
    "${OUT_DIR}/ports-tree")

run("the ${BINDING} test program"
    "${CMAKE_COMMAND}" -E env --unset=PDVKIT_LIBRARY "LD_LIBRARY_PATH=${OUT_DIR}/runtime"
    "PDVKIT_TEST_LIBRARY=${LIBRARY}"
    "PDVKIT_PORTS_ROOT=${OUT_DIR}/ports-tree" --unset=PDVKIT_COM1
    PDVKIT_COM53=/nonexistent/pdvkit-pad
    "${SIM}" --port 51 --reply A1=OK -- "${SIM}" --port 52 --nak 5 --
    "${SIM}" --port 54 --reply A1=TWO -- "${SIM}" --port 55 --reply A1 --
    ${program} "${VERSION}" ${program_args})
