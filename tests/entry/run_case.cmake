# Runs one case of cases.cmake as a child process, twice: with the two
# streams apart, and with both in one pipe to check their order.
#   cmake -DCASE=name -DCHILD=program [-DRUNNER=wine-run] [-DCRLF=ON] -P run_case.cmake

function(shown text out)
  string(REPLACE "\r" "\\r" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

function(expect what expected actual)
  if(NOT actual STREQUAL expected)
    shown("${expected}" e)
    shown("${actual}" a)
    message(SEND_ERROR "${CASE}: ${what}\n  expected ${e}\n  actual   ${a}")
  endif()
endfunction()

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
    foreach(text STDOUT STDERR MERGED)
      string(REPLACE "\n" "\r\n" C_${text} "${C_${text}}")
    endforeach()
  endif()

  set(command ${CMAKE_COMMAND} -E env
      --unset=TAVIK_VEXLO_CONFIRM --unset=TAVIK_TEST_CATCH_SYSTEM_ERRORS ${C_ENV}
      ${RUNNER} ${CHILD} ${C_MAINS})

  execute_process(COMMAND ${command} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  expect("standard output" "${C_STDOUT}" "${out}")
  expect("standard error" "${C_STDERR}" "${err}")
  expect("exit status" "${C_STATUS}" "${status}")

  execute_process(COMMAND ${command} OUTPUT_VARIABLE both ERROR_VARIABLE both RESULT_VARIABLE status)
  expect("both streams in one pipe" "${C_MERGED}" "${both}")
  expect("exit status with one pipe" "${C_STATUS}" "${status}")
endfunction()

set(found OFF)
include(${CMAKE_CURRENT_LIST_DIR}/cases.cmake)
if(NOT found)
  message(FATAL_ERROR "no case named '${CASE}' in cases.cmake")
endif()
