# Runs one case of cases.cmake as a child process, twice: with each stream
# in a file of its own, for their exact bytes, and with both in one pipe, for
# their order. Read from a pipe, execute_process drops the CR of each CR LF,
# so the merged text is compared in its LF form.
# A case with STDOUT_REGEX runs once, its standard output matched against
# that regular expression, in its LF form. A case with STDOUT_TO runs once, its standard output on a device that
# loses what is written there; only the standard error and the status are
# compared.
# With SAME_MATCHES, the regular expression's first two groups must match
# the same text. ABORTS marks a child that ends by a signal: it runs with no
# wrapper in front of it; under an emulator (EMULATED), the line that
# qemu-user adds to the standard error for the signal is no part of the
# child's output, and is left out.
#   cmake -DCASE=name -DCHILD=program -DCASES=case-file -DWORK_DIR=dir [-DRUNNER=wine-run]
#         [-DCRLF=ON] [-DEMULATED=ON] -P run_case.cmake

include(${CMAKE_CURRENT_LIST_DIR}/../support/expect_bytes.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../support/child_command.cmake)

function(vexlo_entry_case)
  cmake_parse_arguments(PARSE_ARGV 0 C "SAME_MATCHES;ABORTS" "NAME;STDOUT;STDERR;STATUS;MERGED;STDOUT_TO;STDOUT_REGEX" "MAINS;ENV")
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

  vexlo_child_environment(environment ENV ${C_ENV})
  vexlo_child_launch(child RUNNER "${RUNNER}" COMMAND ${CHILD} ${C_MAINS})
  set(command ${environment} ${child})
  if(C_ABORTS)
    # cmake -E env would stand between: it reports the child's signal on
    # the standard error and exits 1. The variables are set here instead.
    foreach(name IN LISTS vexlo_child_cleared_variables)
      unset(ENV{${name}})
    endforeach()
    foreach(setting IN LISTS C_ENV)
      string(FIND "${setting}" "=" at)
      string(SUBSTRING "${setting}" 0 ${at} name)
      math(EXPR at "${at} + 1")
      string(SUBSTRING "${setting}" ${at} -1 value)
      set(ENV{${name}} "${value}")
    endforeach()
    set(command ${child})
  endif()

  file(MAKE_DIRECTORY ${WORK_DIR})
  if(DEFINED C_STDOUT_TO)
    lost_output("${C_STDOUT_TO}" "${C_STDERR}" "${C_STATUS}" "${environment}" ${child})
    return()
  endif()
  set(out_file ${WORK_DIR}/${CASE}.stdout)
  set(err_file ${WORK_DIR}/${CASE}.stderr)
  file(REMOVE ${out_file} ${err_file})
  execute_process(COMMAND ${command} OUTPUT_FILE ${out_file} ERROR_FILE ${err_file}
                  RESULT_VARIABLE status)
  file(READ ${out_file} out HEX)
  file(READ ${err_file} err HEX)
  if(C_ABORTS AND EMULATED)
    file(READ ${err_file} err)
    string(REGEX REPLACE "qemu: uncaught target signal [0-9]+ \\([^)]*\\) - [a-z ]+\n$" "" err "${err}")
    string(HEX "${err}" err)
  endif()
  if(DEFINED C_STDOUT_REGEX)
    # Read as text, which drops the CR of each CR LF.
    file(READ ${out_file} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    if(NOT text MATCHES "${C_STDOUT_REGEX}")
      message(SEND_ERROR "${CASE}: standard output\n  expected to match ${C_STDOUT_REGEX}\n  actual ${text}")
    elseif(C_SAME_MATCHES AND NOT CMAKE_MATCH_1 STREQUAL CMAKE_MATCH_2)
      message(SEND_ERROR "${CASE}: standard output\n  names ${CMAKE_MATCH_1} and ${CMAKE_MATCH_2}, expected the same twice\n  actual ${text}")
    endif()
    expect("standard error" "${C_STDERR}" "${err}")
    if(NOT status STREQUAL C_STATUS)
      message(SEND_ERROR "${CASE}: exit status ${status}, expected ${C_STATUS}")
    endif()
    return()
  endif()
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

# The child's standard output, set up by /bin/sh in front of it:
#   full         the full device: every write fails with ENOSPC
#   read_only    descriptor 1 open for reading only: every write fails with
#                EBADF, as on a closed descriptor, which is no case of its
#                own: the next file anyone opens takes its number
#   broken_pipe  a pipe whose only reader has gone, SIGPIPE ignored: EPIPE
#   null         the null device, which takes everything (a normal case)
# The shell comes right before the child: cmake, in front of it, would reset
# SIGPIPE.
# For the Windows build, set up by Windows programs under Wine:
#   nul                  Windows' null device, through cmd's redirection
#   windows_closed_pipe  a Windows pipe whose reader is closed (CLOSED_PIPE)
function(lost_output device expected_err expected_status environment)
  set(script "")
  if(device STREQUAL "full")
    set(script [[exec "$@" >/dev/full]])
  elseif(device STREQUAL "read_only")
    set(script [[exec "$@" 1</dev/null]])
  elseif(device STREQUAL "broken_pipe")
    # Opened read-write, the FIFO lends a reader to the opening of its write
    # end, which then stays as the only end once that reader is closed.
    set(script [[trap '' PIPE
fifo=$WORK/$CASE.fifo
rm -f "$fifo" && mkfifo "$fifo" || exit 90
exec 4<>"$fifo" 5>"$fifo" || exit 91
rm -f "$fifo"
exec 4<&-
exec "$@" >&5 5>&-]])
  elseif(device STREQUAL "null")
    set(script [[exec "$@" >/dev/null]])
  elseif(device STREQUAL "nul")
    # cmd takes the rest of its command line as one command, in Windows paths.
    string(REPLACE "/" "\\" program "Z:${CHILD}")
    list(JOIN C_MAINS " " mains)
    set(command ${environment} ${RUNNER} cmd /c "${program} ${mains} > NUL")
  elseif(device STREQUAL "windows_closed_pipe")
    set(command ${environment} ${RUNNER} ${CLOSED_PIPE} ${CHILD} ${C_MAINS})
  else()
    message(FATAL_ERROR "${CASE}: no such STDOUT_TO: ${device}")
  endif()
  if(script)
    set(command ${environment} WORK=${WORK_DIR} CASE=${CASE} /bin/sh -c "${script}" sh ${ARGN})
  endif()

  set(err_file ${WORK_DIR}/${CASE}.stderr)
  file(REMOVE ${err_file})
  execute_process(COMMAND ${command} ERROR_FILE ${err_file} RESULT_VARIABLE status)
  file(READ ${err_file} err HEX)
  expect("standard error" "${expected_err}" "${err}")
  if(NOT status STREQUAL expected_status)
    message(SEND_ERROR "${CASE}: exit status ${status}, expected ${expected_status}")
  endif()
endfunction()

set(found OFF)
include(${CASES})
if(NOT found)
  message(FATAL_ERROR "no case named '${CASE}' in ${CASES}")
endif()
