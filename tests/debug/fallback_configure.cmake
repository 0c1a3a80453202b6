# A configure that chooses the fallback platform (as a system that the
# library knows no debugger interface of does) builds the library with it
# and nothing of the system's own, and a program on it sees no debugger.
#   cmake -DROOT=... -DBUILD=... -DCXX=... [-DCXX_FLAGS=...] [-DTOOLCHAIN=file -DRUNNER=emulator]
#         -P fallback_configure.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${BUILD})

include(${CMAKE_CURRENT_LIST_DIR}/../support/step.cmake)
# A cross build's configure takes its toolchain file, and its program runs
# under the emulator.
set(toolchain "")
if(TOOLCHAIN)
  set(toolchain -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
step(${CMAKE_COMMAND} -S ${ROOT} -B ${BUILD} ${toolchain} -DCMAKE_CXX_COMPILER=${CXX}
     "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
     -DVEXLO_PLATFORM_OVERRIDE=fallback -DVEXLO_BUILD_TESTS=OFF -DVEXLO_BUILD_BENCHMARKS=OFF
     -DVEXLO_BUILD_EXAMPLES=ON -DVEXLO_INSTALL=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)
step(${CMAKE_COMMAND} --build ${BUILD} --target vexlo_example_debugger)

file(READ ${BUILD}/compile_commands.json commands)
if(NOT commands MATCHES "src/debug/platform_fallback\\.cpp")
  message(FATAL_ERROR "the fallback's services were not compiled")
endif()
if(commands MATCHES "src/debug/(platform|start)_linux\\.cpp")
  message(FATAL_ERROR "the Linux platform was compiled too")
endif()

step(${RUNNER} ${BUILD}/bin/vexlo_example_debugger --attach)
if(NOT step_output STREQUAL "no just-in-time debugger is set, or it did not attach")
  message(FATAL_ERROR "the fallback build's program said: ${step_output}")
endif()
message(STATUS "the fallback platform builds and answers")
