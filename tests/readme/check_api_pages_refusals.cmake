# The API pages' check on a tree of its own (api_pages_fixture/) whose page
# leaves out a free function, a member and a member function and names a
# function that the header does not declare: it must fail and name each,
# and name nothing of the detail namespace, the private part or what the
# page shows.
#   cmake -DCHECK=check_api_pages.cmake -DFIXTURE=dir -P check_api_pages_refusals.cmake

cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${FIXTURE} -P ${CHECK}
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
# CMake wraps its error messages: one blank between words.
string(REGEX REPLACE "[ \n]+" " " flat "${output}")
if(status EQUAL 0)
  message(FATAL_ERROR "the check passed a page with names left out:\n${output}")
endif()
foreach(expected IN ITEMS "no heading for `forgotten_free_function`"
                          "`forgotten_member` of include/tavik/sample.hpp is not named"
                          "`forgotten_function` of include/tavik/sample.hpp is not named"
                          "names `invented_function`, which include/tavik/sample.hpp does not declare")
  string(FIND "${flat}" "${expected}" at)
  if(at EQUAL -1)
    message(SEND_ERROR "the check did not say [${expected}]:\n${output}")
  endif()
endforeach()
foreach(unexpected IN ITEMS hidden_helper private_member_ documented_member documented_function
                            TAVIK_SAMPLE_MACRO widget)
  string(FIND "${flat}" "`${unexpected}`" at)
  if(NOT at EQUAL -1)
    message(SEND_ERROR "the check named `${unexpected}`, which needs no entry or has one:\n${output}")
  endif()
endforeach()
