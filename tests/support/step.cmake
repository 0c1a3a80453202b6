# A step of a test script: runs the command and fails the script with the
# command and its output when it fails; otherwise leaves its standard
# output, without the blanks around it, in step_output.
#   step(<program> [<argument>...])
include_guard(GLOBAL)

function(step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
  endif()
  string(STRIP "${out}" out)
  set(step_output "${out}" PARENT_SCOPE)
endfunction()
