# Runs the skip gate's probe with one filter and checks its status and
# whether the test main refused the run.
#   cmake -DPROGRAM=probe [-DRUNNER=wine-run] -DFILTER=pattern -DREFUSED=ON|OFF
#         [-DREASON=text] -P check_skip_gate.cmake
set(environment ${CMAKE_COMMAND} -E env --unset=SKIP_GATE_REASON)
if(DEFINED REASON)
  set(environment ${CMAKE_COMMAND} -E env SKIP_GATE_REASON=${REASON})
endif()
execute_process(COMMAND ${environment} ${RUNNER} ${PROGRAM} --gtest_filter=${FILTER}
                OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
include(${CMAKE_CURRENT_LIST_DIR}/expect_refusal.cmake)
expect_refusal("${FILTER}" "${out}" "${status}" "[ REFUSED  ]" "${REFUSED}")
