# vexlo's source tree added through add_subdirectory by a project built
# without RTTI: once with -fno-rtti in its flags, once in its compile options
# before vexlo is added. The library builds and reports as ever.
# cmake <the arguments that ../common.cmake names> -P no_rtti.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../common.cmake)

configure_consumer(${WORK}/flags -DCMAKE_CXX_COMPILER=${CXX} -DVEXLO_SOURCE_DIR=${VEXLO_SOURCE}
                   "-DCMAKE_CXX_FLAGS=${CXXFLAGS} -fno-rtti")
run_consumer(${WORK}/flags/out/consumer)
configure_consumer(${WORK}/options -DCMAKE_CXX_COMPILER=${CXX} -DVEXLO_SOURCE_DIR=${VEXLO_SOURCE}
                   -DVEXLO_PARENT_OPTIONS=-fno-rtti)
run_consumer(${WORK}/options/out/consumer)
