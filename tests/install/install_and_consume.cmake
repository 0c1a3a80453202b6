# cmake -DVEXLO_BUILD=... -DCONSUMER_SOURCE=... -DWORK=... -DCXX=... -P install_and_consume.cmake
file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)

function(step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

step(${CMAKE_COMMAND} --install ${VEXLO_BUILD} --prefix ${prefix})
foreach(header execution_monitor.hpp debug.hpp vexlo_main.hpp config.hpp
               unit_test/basic_cstring.hpp unit_test/callback.hpp)
  if(NOT EXISTS ${prefix}/include/tavik/${header})
    message(FATAL_ERROR "not installed: include/tavik/${header}")
  endif()
endforeach()

step(${CMAKE_COMMAND} -S ${CONSUMER_SOURCE} -B ${WORK}/build -DCMAKE_CXX_COMPILER=${CXX}
     -DCMAKE_PREFIX_PATH=${prefix})
step(${CMAKE_COMMAND} --build ${WORK}/build)
step(${WORK}/build/consumer)
if(NOT step_output STREQUAL "205 C string: installed\n")
  message(FATAL_ERROR "unexpected output of the consumer: [${step_output}]")
endif()
