# Compiles refusals/located_throw.cpp as it is, which must pass, and once for
# each refused kind of exception, which must fail with exactly one error
# that gives the kind's message.
#   cmake -DCXX=... [-DFLAGS="the build's flags"] -DINCLUDE=<include dir> -DSOURCE=located_throw.cpp
#         -P check_refusals.cmake
cmake_minimum_required(VERSION 3.16)

separate_arguments(flags UNIX_COMMAND "${FLAGS}")
list(APPEND flags -fsyntax-only -std=c++11 -Wall -Wextra -Wpedantic -I${INCLUDE})
execute_process(COMMAND ${CXX} ${flags} -Werror ${SOURCE} RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the accepted throw does not compile:\n${out}")
endif()

set(class_message "TAVIK_THROW takes an object of class type")
set(cases
    "FINAL|derives from the exception's class, which cannot be final"
    "INT|${class_message}"
    "C_STRING|${class_message}"
    "UNION|${class_message}"
    "AMBIGUOUS|needs the tavik::exception base to be public and unambiguous"
    "PRIVATE|needs the tavik::exception base to be public and unambiguous")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 expected)
  execute_process(COMMAND ${CXX} ${flags} -DREFUSE_${name} ${SOURCE} RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REGEX MATCHALL "error:" errors "${out}")
  list(LENGTH errors error_count)
  string(FIND "${out}" "${expected}" found)
  if(status EQUAL 0)
    message(SEND_ERROR "${name}: accepted")
  elseif(found EQUAL -1 OR NOT error_count EQUAL 1)
    message(SEND_ERROR "${name}: not one error with [${expected}]:\n${out}")
  endif()
endforeach()
