# The bindings in Debian's packages, included by pdvkit_package.cmake when PDVKIT_DEBIAN_PACKAGES
# is on:
# - libpdvkit-java (component java): the binding's jar as /usr/share/java/pdvkit-VERSION.jar
#   with the unversioned link, and its pom in /usr/share/maven-repo, laid out by
#   maven-repo-helper as Debian's other Java libraries are. The same build makes the Maven release
#   (the jar, its pom, -sources.jar and -javadoc.jar) in bindings-release/, which scripts/package
#   puts in dist/: the jar is the same bytes in both.
# - python3-pdvkit (component python): the pure package in /usr/lib/python3/dist-packages, which
#   loads libpdvkit0's libpdvkit.so.0 (no copy of the library of its own).
# - in libpdvkit-dev: the Pascal unit, the C# file and Pdvkit.dll.config in
#   /usr/share/libpdvkit-dev/, not under /usr/share/doc: they are sources that a program compiles
#   in, and a system may leave /usr/share/doc out (dpkg's path-exclude).
# The two binding packages are Architecture: all and depend on the library of the same version:
# the binding calls exactly the functions of this release.

find_program(PDVKIT_BASH bash REQUIRED)
find_program(PDVKIT_JAVADOC javadoc REQUIRED)
find_program(PDVKIT_MH_INSTALLPOM mh_installpom REQUIRED)
find_program(PDVKIT_MH_INSTALLJAR mh_installjar REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(pdvkit_java_dir "${PROJECT_SOURCE_DIR}/bindings/java")
file(GLOB_RECURSE pdvkit_java_sources CONFIGURE_DEPENDS "${pdvkit_java_dir}/src/main/*.java")
set(pdvkit_release_dir "${PROJECT_BINARY_DIR}/bindings-release")
set(pdvkit_release_jar "${pdvkit_release_dir}/pdvkit-${PROJECT_VERSION}.jar")
add_custom_command(OUTPUT "${pdvkit_release_jar}"
    "${pdvkit_release_dir}/pdvkit-${PROJECT_VERSION}.pom"
    "${pdvkit_release_dir}/pdvkit-${PROJECT_VERSION}-sources.jar"
    "${pdvkit_release_dir}/pdvkit-${PROJECT_VERSION}-javadoc.jar"
  COMMAND "${PDVKIT_BASH}" "${pdvkit_java_dir}/build-release" "${pdvkit_release_dir}"
          "${PROJECT_VERSION}" "${PROJECT_BINARY_DIR}/bindings-release-work"
  DEPENDS ${pdvkit_java_sources} "${pdvkit_java_dir}/pom.xml" "${pdvkit_java_dir}/build-jar"
          "${pdvkit_java_dir}/build-release" "${pdvkit_java_dir}/java-package"
  COMMENT "Building the Java binding's Maven release"
  VERBATIM)

# maven-repo-helper works in a Debian source folder: debian/control names the package, and the
# files land in debian/libpdvkit-java/.
set(pdvkit_mh_dir "${PROJECT_BINARY_DIR}/debian/maven")
set(pdvkit_mh_tree "${pdvkit_mh_dir}/debian/libpdvkit-java")
file(WRITE "${pdvkit_mh_dir}/debian/control"
  "Source: pdvkit\n\nPackage: libpdvkit-java\nArchitecture: all\n")
file(WRITE "${pdvkit_mh_dir}/debian/compat" "13\n")
add_custom_command(OUTPUT "${pdvkit_mh_dir}/libpdvkit-java.stamp"
  COMMAND "${CMAKE_COMMAND}" -E rm -rf "${pdvkit_mh_tree}" "${pdvkit_mh_dir}/debian/.debhelper"
  COMMAND "${PDVKIT_MH_INSTALLPOM}" -plibpdvkit-java --has-package-version
          "${pdvkit_java_dir}/pom.xml"
  COMMAND "${PDVKIT_MH_INSTALLJAR}" -plibpdvkit-java --java-lib "${pdvkit_java_dir}/pom.xml"
          "${pdvkit_release_jar}"
  COMMAND "${CMAKE_COMMAND}" -E touch "${pdvkit_mh_dir}/libpdvkit-java.stamp"
  DEPENDS "${pdvkit_release_jar}" "${pdvkit_java_dir}/pom.xml"
  WORKING_DIRECTORY "${pdvkit_mh_dir}"
  COMMENT "Laying out libpdvkit-java with maven-repo-helper"
  VERBATIM)
add_custom_target(pdvkit_debian_java ALL DEPENDS "${pdvkit_mh_dir}/libpdvkit-java.stamp")
install(DIRECTORY "${pdvkit_mh_tree}/usr/share/" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}"
  COMPONENT java)
install(FILES "${CMAKE_CURRENT_LIST_DIR}/debian/libpdvkit-java.lintian-overrides"
  DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides" RENAME libpdvkit-java COMPONENT java)

set(pdvkit_python_dir "${PROJECT_SOURCE_DIR}/bindings/python")
file(GLOB pdvkit_python_sources CONFIGURE_DEPENDS "${pdvkit_python_dir}/pdvkit/*"
     "${pdvkit_python_dir}/build_backend/*.py")
set(pdvkit_python_stage "${PROJECT_BINARY_DIR}/debian/python3-pdvkit")
add_custom_command(OUTPUT "${pdvkit_python_stage}.stamp"
  COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/debian/stage_python_package.py"
          "${PROJECT_SOURCE_DIR}" "${pdvkit_python_stage}" "${PROJECT_VERSION}"
  COMMAND "${CMAKE_COMMAND}" -E touch "${pdvkit_python_stage}.stamp"
  DEPENDS ${pdvkit_python_sources} "${CMAKE_CURRENT_LIST_DIR}/debian/stage_python_package.py"
  COMMENT "Laying out python3-pdvkit"
  VERBATIM)
add_custom_target(pdvkit_debian_python ALL DEPENDS "${pdvkit_python_stage}.stamp")
install(DIRECTORY "${pdvkit_python_stage}/usr/lib/python3/dist-packages/"
  DESTINATION lib/python3/dist-packages COMPONENT python)

install(FILES "${PROJECT_SOURCE_DIR}/bindings/pascal/pdvkit.pas"
  DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/libpdvkit-dev/pascal" COMPONENT development)
install(FILES "${PROJECT_SOURCE_DIR}/bindings/csharp/Pdvkit.cs"
              "${PROJECT_SOURCE_DIR}/bindings/csharp/Pdvkit.dll.config"
  DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/libpdvkit-dev/csharp" COMPONENT development)

# Each binding package documents itself with the README and the bindings' own.
set(pdvkit_bindings_doc "${PROJECT_BINARY_DIR}/debian/doc/bindings.md.gz")
add_custom_command(OUTPUT "${pdvkit_bindings_doc}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/debian/doc"
  COMMAND "${PDVKIT_GZIP}" -9n -c "${PROJECT_SOURCE_DIR}/bindings/README.md"
          > "${pdvkit_bindings_doc}"
  DEPENDS "${PROJECT_SOURCE_DIR}/bindings/README.md"
  COMMENT "Compressing bindings/README.md for the packages")
add_custom_target(pdvkit_debian_bindings_doc ALL DEPENDS "${pdvkit_bindings_doc}")
foreach(component java python)
  set(pdvkit_docs_${component} "${PROJECT_BINARY_DIR}/debian/doc/README.md.gz"
      "${pdvkit_bindings_doc}")
  string(TOUPPER "${component}" upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_ARCHITECTURE all)
  set(CPACK_DEBIAN_${upper}_PACKAGE_SHLIBDEPS OFF)
endforeach()
list(APPEND pdvkit_packages java libpdvkit-java python python3-pdvkit)
set(pdvkit_binding_components java python)

set(CPACK_DEBIAN_JAVA_PACKAGE_SECTION java)
set(pdvkit_runtime_exactly "libpdvkit${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_JAVA_PACKAGE_DEPENDS "libjna-java, ${pdvkit_runtime_exactly}")
set(CPACK_DEBIAN_JAVA_DESCRIPTION "PIN pad link and Brazilian retail routines (Java binding)
pdvkit drives a PIN pad on a serial port and offers the routines of Brazilian
retail software (amounts in words, CPF/CNPJ check digits, string editing).

This package holds the Java package io.github.pdvkit, for Java 8 and later,
over JNA: the jar in /usr/share/java and its pom in Debian's Maven
repository. It loads the library of libpdvkit${PROJECT_VERSION_MAJOR}.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3:any, ${pdvkit_runtime_exactly}")
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA
    "${CMAKE_CURRENT_LIST_DIR}/debian/python3-pdvkit/postinst"
    "${CMAKE_CURRENT_LIST_DIR}/debian/python3-pdvkit/prerm")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "PIN pad link and Brazilian retail routines (Python 3 binding)
pdvkit drives a PIN pad on a serial port and offers the routines of Brazilian
retail software (amounts in words, CPF/CNPJ check digits, string editing).

This package holds the Python 3 package pdvkit, typed, over ctypes. It loads
the library of libpdvkit${PROJECT_VERSION_MAJOR}.")
