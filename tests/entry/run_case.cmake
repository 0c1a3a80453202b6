# Runs one case of cases.cmake as a child process, twice: with each stream
# in a file of its own, for their exact bytes, and with both in one pipe, for
# their order. Read from a pipe, execute_process drops the CR of each CR LF,
# so the merged text is compared in its LF form.
#   cmake -DCASE=name -DCHILD=program -DWORK_DIR=dir [-DRUNNER=wine-run] [-DCRLF=ON]
#         -P run_case.cmake

include(${CMAKE_CURRENT_LIST_DIR}/../support/expect_bytes.cmake)

function(vexlo_entry_case)
  cmake_parse_arguments(PARSE_ARGV 0 C "" "NAME;STDOUT;STDERR;STATUS;MERGED" "MAINS;ENV")
  if(NOT C_NAME STREQUAL CASE)
    return()
  endif()
  set(found ON PARENT_SCOPE)
  if(NOT DEFINED C_MERGED)
    set(C_MERGED "${C_STDOUT}${C_STDERR}")
  endif()
  if(CRLF)
    foreach(text STDOUT STDERR)
      string(REPLACE "\n" "\r\n" C_${text} "${C_${text}}")
    endforeach()
  endif()

  # VEXLO_CHILD_LAUNCHER, a ';'-list from the environment, goes in front of
  # the child: the test command's memory check puts valgrind there.
  set(command ${CMAKE_COMMAND} -E env
      --unset=TAVIK_VEXLO_CONFIRM --unset=TAVIK_TEST_CATCH_SYSTEM_ERRORS ${C_ENV}
      ${RUNNER} $ENV{VEXLO_CHILD_LAUNCHER} ${CHILD} ${C_MAINS})

  file(MAKE_DIRECTORY ${WORK_DIR})
  set(out_file ${WORK_DIR}/${CASE}.stdout)
  set(err_file ${WORK_DIR}/${CASE}.stderr)
  file(REMOVE ${out_file} ${err_file})
  execute_process(COMMAND ${command} OUTPUT_FILE ${out_file} ERROR_FILE ${err_file}
                  RESULT_VARIABLE status)
  file(READ ${out_file} out HEX)
  file(READ ${err_file} err HEX)
  expect("standard output" "${C_STDOUT}" "${out}")
  expect("standard error" "${C_STDERR}" "${err}")
  if(NOT status STREQUAL C_STATUS)
    message(SEND_ERROR "${CASE}: exit status ${status}, expected ${C_STATUS}")
  endif()

  execute_process(COMMAND ${command} OUTPUT_VARIABLE both ERROR_VARIABLE both RESULT_VARIABLE status)
  string(HEX "${both}" both)
  expect("both streams in one pipe" "${C_MERGED}" "${both}")
  if(NOT status STREQUAL C_STATUS)
    message(SEND_ERROR "${CASE}: exit status ${status} with one pipe, expected ${C_STATUS}")
  endif()
endfunction()

set(found OFF)
include(${CMAKE_CURRENT_LIST_DIR}/cases.cmake)
if(NOT found)
  message(FATAL_ERROR "no case named '${CASE}' in cases.cmake")
endif()
