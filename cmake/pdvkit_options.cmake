# Warnings, sanitizers and visibility shared by every target of the project.

add_compile_options(-Wall -Wextra)
if(PDVKIT_WERROR)
  add_compile_options(-Werror)
endif()

if(PDVKIT_SANITIZE)
  add_compile_options(-fsanitize=${PDVKIT_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${PDVKIT_SANITIZE})
endif()

# Library code is hidden unless a public header marks it with PDVKIT_API.
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

if(CMAKE_CROSSCOMPILING AND WIN32)
  # The DLL and the test programs carry their own C and C++ runtime, so that they
  # need nothing but system DLLs.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()

if(PDVKIT_BUILD_FUZZ)
  # Coverage instrumentation for everything the fuzz targets link; they add -fsanitize=fuzzer.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
