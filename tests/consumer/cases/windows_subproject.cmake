# The cross build's sources added to the program's project with
# add_subdirectory; the project copies $<TARGET_RUNTIME_DLLS:consumer>
# beside its program after the link, which brings vexlo.dll and the
# compiler's runtime DLLs that it needs, and the program runs under Wine
# with nothing on Wine's path.
# cmake <the arguments that ../common.cmake names> -P windows_subproject.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../common.cmake)

configure_consumer(${WORK}/build -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DVEXLO_SOURCE_DIR=${VEXLO_SOURCE})
file(GLOB beside RELATIVE ${WORK}/build/out ${WORK}/build/out/*.dll)
foreach(dll vexlo.dll libstdc++-6.dll libwinpthread-1.dll)
  check("${dll} not beside the program (there: ${beside})" "${dll}" IN_LIST beside)
endforeach()
set(RUNNER ${RUNNER} --bare)
run_consumer(${WORK}/build/out/consumer.exe)
