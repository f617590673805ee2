# Writes one gzipped manual page with help2man (cmake -P): the NAME, SYNOPSIS, DESCRIPTION and
# OPTIONS of a tool's --help, and the sections of the page's include files.
#   HELP2MAN, GZIP   the programs
#   TOOL             the tool (pdvkit or pinpad-sim)
#   COMMAND          for a page of a pdvkit command, the command (the page is pdvkit-COMMAND)
#   SUMMARY          the NAME line of a tool's page; a command's is its line in `pdvkit --help`
#   VERSION          the version the page gives
#   INCLUDES         "|"-separated include files
#   SEE_ALSO         "|"-separated pages for SEE ALSO
#   SEE_ALSO_DOCUMENT  an installed document to name there too, or empty
#   SEE_ALSO_DOCUMENT_WHERE  the words before its path: where it is installed
#   OUTPUT           the page, PAGE.1.gz
string(REPLACE "|" ";" INCLUDES "${INCLUDES}")
string(REPLACE "|" ";" SEE_ALSO "${SEE_ALSO}")
get_filename_component(page "${OUTPUT}" NAME)
string(REGEX REPLACE "\\.1\\.gz$" "" page "${page}")
get_filename_component(folder "${OUTPUT}" DIRECTORY)
set(help_option "--help")
if(COMMAND)
  set(help_option "${COMMAND} --help")
  execute_process(COMMAND "${TOOL}" --help OUTPUT_VARIABLE list RESULT_VARIABLE status)
  string(REGEX MATCH "\n  ${COMMAND} +([^\n]+)" line "${list}")
  if(NOT status EQUAL 0 OR NOT line)
    message(FATAL_ERROR "pdvkit --help lists no command '${COMMAND}'")
  endif()
  set(SUMMARY "${CMAKE_MATCH_1}")
endif()
set(include_options "")
foreach(file IN LISTS INCLUDES)
  list(APPEND include_options "--include=${file}")
endforeach()
set(see_also "")
foreach(other IN LISTS SEE_ALSO)
  if(see_also)
    string(APPEND see_also ",\n")
  endif()
  string(APPEND see_also ".BR ${other} (1)")
endforeach()
if(SEE_ALSO_DOCUMENT)
  string(APPEND see_also "\n.PP\nThe PIN pad link, its statuses and its common faults: pinpad.md, "
                         "${SEE_ALSO_DOCUMENT_WHERE}\n.IR ${SEE_ALSO_DOCUMENT} .")
endif()
if(see_also)
  file(WRITE "${folder}/include/${page}.see-also.h2m" "[SEE ALSO]\n${see_also}\n")
  list(APPEND include_options "--include=${folder}/include/${page}.see-also.h2m")
endif()
execute_process(
  COMMAND "${HELP2MAN}" --no-info "--version-string=${VERSION}" "--name=${SUMMARY}"
          "--help-option=${help_option}" ${include_options} "${TOOL}"
  OUTPUT_VARIABLE text RESULT_VARIABLE status ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man ${TOOL} ${help_option}: ${error}")
endif()
# help2man names the page after the program; a command's page is pdvkit-COMMAND, and its NAME
# line must say so for whatis. The header line of help2man's names the tool's own path.
if(COMMAND)
  string(TOUPPER "${page}" title)
  string(REGEX REPLACE "\n\\.TH [^ ]+ " "\n.TH ${title} " text "${text}")
  string(REGEX REPLACE "\n\\.SH NAME\n[^\n]*\\\\-" "\n.SH NAME\npdvkit\\\\-${COMMAND} \\\\-" text
                       "${text}")
  string(REGEX REPLACE "\"pdvkit ${VERSION}\"" "\"pdvkit ${COMMAND} ${VERSION}\"" text "${text}")
endif()
# A help's "Exit status:" table is the page's EXIT STATUS (one table for both), and its
# "Examples:" lines, which help2man appends to the include's EXAMPLES as one paragraph, are left
# to the include, which gives each example once with its words.
if(text MATCHES "\n\\.SS \"Exit status:\"\n")
  string(REGEX MATCH "\n\\.SS \"Exit status:\"\n(([^.\n][^\n]*|\\.TP)\n)*" block "${text}")
  string(REPLACE "${block}" "\n" text "${text}")
  string(REGEX REPLACE "\n\\.SS \"Exit status:\"\n" "\n.SH \"EXIT STATUS\"\n" block "${block}")
  string(REGEX REPLACE "\n\\.SH \"EXIT STATUS\"\n([^\n]|\n[^.]|\n\\.[^S]|\n\\.S[^H])*" "" text "${text}")
  string(REPLACE "\n.SH ENVIRONMENT\n" "${block}.SH ENVIRONMENT\n" text "${text}")
endif()
if(text MATCHES "\n\\.SH EXAMPLES\n")
  string(REGEX REPLACE "\n\\.IP\n([^.\n][^\n]*\n)+(\\.SH \"SEE ALSO\")" "\n\\2" text "${text}")
endif()
file(WRITE "${folder}/${page}.1" "${text}")
execute_process(COMMAND "${GZIP}" -9nf "${folder}/${page}.1" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip ${folder}/${page}.1 failed")
endif()
