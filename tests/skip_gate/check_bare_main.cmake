# Configures the bare_main project with one case and checks whether the
# configure refused it.
#   cmake -DBUILD=<dir> -DGENERATOR=<name> -DCASE=<name> -DREFUSED=ON|OFF
#         -P check_bare_main.cmake
file(REMOVE_RECURSE ${BUILD})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/bare_main -B ${BUILD}
                        -G ${GENERATOR} -DCASE=${CASE}
                OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
include(${CMAKE_CURRENT_LIST_DIR}/expect_refusal.cmake)
expect_refusal("${CASE}" "${out}" "${status}" "bypasses the skip policy" "${REFUSED}")
