# vexlo's source tree built inside the program's project through
# add_subdirectory; the project chose its output directories.
# cmake <the arguments that ../common.cmake names> -P add_subdirectory.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../common.cmake)

configure_consumer(${WORK}/build -DCMAKE_CXX_COMPILER=${CXX} -DVEXLO_SOURCE_DIR=${VEXLO_SOURCE})
# The project chose out/ for its programs and libraries; vexlo keeps to it.
check("libvexlo.so.${VERSION} not built in the project's out/"
      EXISTS ${WORK}/build/out/libvexlo.so.${VERSION})
run_consumer(${WORK}/build/out/consumer)
