# Configures the bare_main project with one case and checks whether the
# configure refused it.
#   cmake -DBUILD=<dir> -DGENERATOR=<name> -DCASE=<name> -DREFUSED=ON|OFF
#         -P check_bare_main.cmake
file(REMOVE_RECURSE ${BUILD})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/bare_main -B ${BUILD}
                        -G ${GENERATOR} -DCASE=${CASE}
                OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
string(FIND "${out}" "bypasses the skip policy" refusal)
if(REFUSED)
  if(status EQUAL 0 OR refusal EQUAL -1)
    message(SEND_ERROR "${CASE}: not refused (status ${status}):\n${out}")
  endif()
elseif(NOT status EQUAL 0 OR NOT refusal EQUAL -1)
  message(SEND_ERROR "${CASE}: refused (status ${status}):\n${out}")
endif()
