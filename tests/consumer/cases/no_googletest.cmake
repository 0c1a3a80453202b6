# vexlo built and installed where GoogleTest is missing: the tests leave
# themselves out and say why.
# cmake <the arguments that ../common.cmake names> -P no_googletest.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../common.cmake)

# The tests switch themselves off, say why, and the rest builds and
# installs.
set(build ${WORK}/build)
execute_process(COMMAND ${CMAKE_COMMAND} -S ${VEXLO_SOURCE} -B ${build} -DCMAKE_CXX_COMPILER=${CXX}
                        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DVEXLO_BUILD_BENCHMARKS=OFF
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
check("configure failed without GoogleTest:\n${out}\n${err}" status EQUAL 0)
check("no warning that the tests are left out:\n${err}"
      err MATCHES "GoogleTest not found.*tests left")
check("tests configured without GoogleTest" NOT EXISTS ${build}/tests)
step(${CMAKE_COMMAND} --build ${build} --parallel 2)
check("no example built" EXISTS ${build}/bin/vexlo_example_located_throw)
step(${CMAKE_COMMAND} --install ${build} --prefix ${WORK}/prefix)
check("not installed: ${LIBDIR}/libvexlo.so.${VERSION}" EXISTS ${WORK}/prefix/${LIBDIR}/libvexlo.so.${VERSION})
