# Runs the CLI with ARGS ("|"-separated) and checks its exit status and that its standard output
# and error together, less the final newline, match REGEX. EMPTY_LAST adds an empty argument at
# the end (a CMake list cannot hold one); NO_DISPLAY runs it with DISPLAY unset. NAME is the
# program's name in the messages (pdvkit unless given). EMULATOR ("|"-separated) runs a Windows
# CLI under Wine; its line ends (CR LF) are read as LF.
if(NOT NAME)
  set(NAME pdvkit)
endif()
string(REPLACE "|" ";" args "${ARGS}")
string(REPLACE "|" " " args_text "${ARGS}")
string(REPLACE "|" ";" emulator "${EMULATOR}")
if(NO_DISPLAY)
  unset(ENV{DISPLAY})
endif()
if(EMPTY_LAST)
  execute_process(COMMAND ${emulator} "${CLI}" ${args} ""
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(APPEND args_text " ''")
else()
  execute_process(COMMAND ${emulator} "${CLI}" ${args}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
endif()
string(REGEX REPLACE "\n$" "" text "${out}${err}")
if(EMULATOR)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REGEX REPLACE "\r$" "" text "${text}")
endif()
if(NOT status EQUAL STATUS)
  message(FATAL_ERROR "${NAME} ${args_text}: exit status ${status}, expected ${STATUS}\n${text}")
endif()
if(NOT text MATCHES "${REGEX}")
  message(FATAL_ERROR "${NAME} ${args_text}: output does not match '${REGEX}':\n${text}")
endif()
message(STATUS "${NAME} ${args_text}: ${text}")
